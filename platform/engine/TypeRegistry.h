#pragma once
// Component types by name, with their authored fields, so documents (scenes, templates) can
// create them. Registration is explicit and may happen at any time, also from a module loaded
// later:
//
//   engine::TypeRegistry::Register<Spinner>("Spinner")
//       .Inherit<korvo::BaseBehaviour>()        // the base's authored fields too
//       .Field("Speed", &Spinner::Speed)         // value read from JSON
//       .Field("Target", &Spinner::Target);      // Ref<...>: a path inside the document
//
// Member fields may be bool, integers, floating point, enums (from integers), std::string,
// Vector2/3/4, Quaternion ([x,y,z,w]), Color ([r,g,b(,a)] or {"r":..}), Color32 (0..255),
// Json (raw), std::shared_ptr<T> of an asset kind with an AssetReference (a texture by its
// package location, see FieldCodec.h), std::vector of those, Ref<T> and std::vector<Ref<T>>.
// A custom setter takes
// (T&, const Json&). A value of the wrong JSON type is reported and leaves the field as is.
//
// Each engine context has its own registry. Code whose types must exist in every context (a
// loaded module) registers through RegisterInEveryContext.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/FieldCodec.h"
#include "platform/engine/Ref.h"

namespace engine {

using Json = nlohmann::ordered_json;

struct FieldInfo {
  std::string name;
  bool isReference = false;
  // Plain values; false when the JSON value does not fit the field.
  std::function<bool(Component&, const Json&)> set;
  // References, applied after every object of the document exists.
  std::function<bool(Component&, const Json&, const ReferenceResolver&)> resolve;
  // For copies of an object tree: re-points references into the copied tree.
  std::function<void(Component&, const ReferenceRemap&)> remap;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::optional<std::type_index> base;                 // resolved lazily: order-free registration
  std::vector<FieldInfo> fields;
};

template <class T>
class TypeBuilder;

class TypeRegistry {
 public:
  // Registers (or replaces) `name`. T need not be default-constructible; then the type is
  // known for its fields (to inherit them) but documents cannot create it.
  template <class T>
  static TypeBuilder<T> Register(std::string name);

  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(std::type_index type);
  template <class T>
  static const TypeInfo* Find() {
    return Find(std::type_index(typeid(T)));
  }
  static bool Unregister(std::string_view name);
  static std::vector<std::string> Names();

  // The field `name` of the type, its registered bases included; nullptr if unknown.
  static const FieldInfo* FindField(const TypeInfo& type, std::string_view name);
  // Every field of the type, base fields first.
  static std::vector<const FieldInfo*> AllFields(const TypeInfo& type);
  // The registered type of a live component (its dynamic type), or nullptr.
  static const TypeInfo* TypeOf(const Component& component);

  static TypeInfo& Insert(TypeInfo info);  // used by Register

  // Runs `registration` now (when a context is alive) and again in every context created later
  // (a module's types, loaded once per process; types registered at start-up). Registering the
  // same function twice runs it once more now only.
  static void RegisterInEveryContext(void (*registration)());
  // Called by a new context once its services exist.
  static void ReplayRegistrations();

 private:
  template <class T>
  friend class TypeBuilder;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(&info) {}

  template <class M>
  TypeBuilder& Field(std::string name, M T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    if constexpr (detail::IsRefField<M>::value) {
      f.isReference = true;
      f.resolve = [member](Component& c, const Json& v, const ReferenceResolver& r) {
        return detail::ResolveField(v, r, static_cast<T&>(c).*member);
      };
      f.remap = [member](Component& c, const ReferenceRemap& map) {
        detail::RemapField(map, static_cast<T&>(c).*member);
      };
    } else {
      f.set = [member](Component& c, const Json& v) {
        return detail::ReadField(v, static_cast<T&>(c).*member);
      };
    }
    info_->fields.push_back(std::move(f));
    return *this;
  }

  TypeBuilder& Field(std::string name, std::function<void(T&, const Json&)> setter) {
    FieldInfo f;
    f.name = std::move(name);
    f.set = [setter = std::move(setter)](Component& c, const Json& v) {
      setter(static_cast<T&>(c), v);
      return true;
    };
    info_->fields.push_back(std::move(f));
    return *this;
  }

  template <class Base>
  TypeBuilder& Inherit() {
    static_assert(std::is_base_of_v<Base, T>);
    info_->base = std::type_index(typeid(Base));
    return *this;
  }

  const TypeInfo& info() const { return *info_; }

 private:
  TypeInfo* info_;
};

template <class T>
TypeBuilder<T> TypeRegistry::Register(std::string name) {
  static_assert(std::is_base_of_v<Component, T>);
  TypeInfo info;
  info.name = std::move(name);
  info.type = std::type_index(typeid(T));
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    info.create = [] {
      auto c = std::make_unique<T>();
      if constexpr (std::is_copy_constructible_v<T>) c->cloner_ = &Component::CloneAs<T>;
      std::unique_ptr<Component> out(std::move(c));
      return out;
    };
  }
  return TypeBuilder<T>(Insert(std::move(info)));
}

}  // namespace engine
