/*
 * Keeps the component types of the current engine context in two indexes, an owning map by name
 * and a non-owning one by C++ type, and answers type and field lookups from them. Insert fills
 * both, and field lookups climb from a type to its registered bases. The list of registration
 * functions is shared by the whole process, so that a new context can fill its own registry from
 * it.
 */
#include "platform/engine/TypeRegistry.h"

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_map>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"

namespace engine {
namespace detail {

struct TypeRegistryState {
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
  std::unordered_map<std::type_index, TypeInfo*> byType;
};

Owned<TypeRegistryState> NewTypeRegistryState() {
  return MakeOwned(new TypeRegistryState);
}

}  // namespace detail

namespace {

detail::TypeRegistryState& R() {
  return Context::Current().types();
}

// Process-wide, like the module images whose code these functions are: a module registers once
// when it is loaded, and each later context gets its types by replaying the function.
std::vector<void (*)()>& EveryContextRegistrations() {
  static std::vector<void (*)()> functions;
  return functions;
}

}  // namespace

void TypeRegistry::RegisterInEveryContext(void (*registration)()) {
  if (!registration) return;
  auto& all = EveryContextRegistrations();
  // The search keeps one entry per function, so a replay runs each of them once.
  if (std::find(all.begin(), all.end(), registration) == all.end()) all.push_back(registration);
  if (Context::CurrentIfAny()) registration();
}

void TypeRegistry::ReplayRegistrations() {
  for (auto* registration : EveryContextRegistrations()) {
    // Caught per function, so one failing registration does not stop those after it.
    try {
      registration();
    } catch (const std::exception& e) {
      Console::Exception(std::string(e.what()) + " (in a type registration)");
    }
  }
}

TypeInfo& TypeRegistry::Insert(TypeInfo info) {
  auto& r = R();
  auto it = r.byName.find(info.name);
  if (it != r.byName.end()) {
    // Re-registration (a module loaded again) replaces the old entry.
    auto t = r.byType.find(it->second->type);
    // Removed only if it still points to this entry: with "A" and then "B" registered for one C++
    // type, byType leads to B. Must precede the byName erase, which destroys the TypeInfo compared
    // here.
    if (t != r.byType.end() && t->second == it->second.get()) r.byType.erase(t);
    r.byName.erase(it);
  }
  auto owned = std::make_unique<TypeInfo>(std::move(info));
  // Points to the heap object, so it survives the move into the map and holds until the name is
  // replaced or unregistered.
  TypeInfo* p = owned.get();
  r.byType[p->type] = p;
  r.byName.emplace(p->name, std::move(owned));
  return *p;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto& r = R();
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
  auto& r = R();
  auto it = r.byType.find(type);
  return it == r.byType.end() ? nullptr : it->second;
}

bool TypeRegistry::Unregister(std::string_view name) {
  auto& r = R();
  auto it = r.byName.find(name);
  if (it == r.byName.end()) return false;
  auto t = r.byType.find(it->second->type);
  if (t != r.byType.end() && t->second == it->second.get()) r.byType.erase(t);
  r.byName.erase(it);
  return true;
}

std::vector<std::string> TypeRegistry::Names() {
  std::vector<std::string> out;
  for (auto& [name, info] : R().byName) out.push_back(name);
  return out;
}

const FieldInfo* TypeRegistry::FindField(const TypeInfo& type, std::string_view name) {
  const TypeInfo* t = &type;
  // Starts at the derived type, so its fields hide base fields of the same name. The limit ends a
  // loop of base links, as when a type inherits from itself.
  for (int depth = 0; t && depth < 64; ++depth) {
    for (auto& f : t->fields)
      if (f.name == name) return &f;
    t = t->base ? Find(*t->base) : nullptr;
  }
  return nullptr;
}

std::vector<const FieldInfo*> TypeRegistry::AllFields(const TypeInfo& type) {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = &type; t && chain.size() < 64; t = t->base ? Find(*t->base) : nullptr)
    chain.push_back(t);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (auto& f : (*it)->fields) out.push_back(&f);
  return out;
}

const TypeInfo* TypeRegistry::TypeOf(const Component& component) {
  // Exact match on the dynamic type: an unregistered subclass gives nullptr even if its base is
  // registered.
  return Find(std::type_index(typeid(component)));
}

}  // namespace engine
