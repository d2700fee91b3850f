/*
 * Turns a JSON document, or an existing object, into a tree of scene objects. The tree is built
 * detached from any scene, its references are settled once every node exists, and only then is it
 * handed to a parent or a scene. TreeBuild carries the reference fields gathered during the
 * recursive build to ResolveRefs. Structural mistakes throw DocumentError and abandon the whole
 * tree, while a bad component type, field value or reference is logged and the rest is kept.
 * Copying an object follows the same two passes, with a map from originals to copies in place of
 * paths.
 */
#include "platform/engine/Document.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/DocumentBuild.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/SceneManager.h"

namespace engine {

using detail::DocumentError;
using detail::Lifecycle;

Template::Template(Json document, std::string name)
    : doc_(std::make_shared<const Json>(std::move(document))), name_(std::move(name)) {}

Result<Template> Template::Parse(std::string_view text, std::string name) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // which must be tested before anything else is asked of it.
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    return Fail(doc.is_discarded() ? "template \"" + name + "\" is not valid JSON"
                                   : "template \"" + name + "\" is not a JSON object");
  }
  if (!WithinDocumentDepth(doc)) {
    return Fail("template \"" + name + "\" nests deeper than " + std::to_string(kMaxDocumentDepth));
  }
  return Template(std::move(doc), std::move(name));
}

// Walks with an explicit stack, so that checking a very deep document cannot itself exhaust the
// call stack. Only arrays and objects count as levels: with maxDepth 2, {"a":[1]} passes, since
// the scalar is skipped, but {"a":[[]]} fails, because the inner array sits at depth 2 and 2 + 1 >
// 2. A level of scene children costs two, one for the "children" array and one for the object in
// it.
bool WithinDocumentDepth(const Json& doc, int maxDepth) {
  std::vector<std::pair<const Json*, int>> pending{{&doc, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > maxDepth) return false;
    for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

// Without a parsed document this yields one shared {}, so the returned reference is valid either
// way.
const Json& Template::document() const {
  static const Json empty = Json::object();
  return doc_ ? *doc_ : empty;
}

namespace detail {
namespace {

std::unique_ptr<SceneObject> BuildNode(const Json& doc, TreeBuild& build);

// Null means the key is absent. A key present with a JSON null still gives a pointer, so "tag":
// null reaches the type check and is rejected, not treated as missing. The pointer refers into the
// document and lives no longer than it.
const Json* Member(const Json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

Vector3 ReadVec3(const Json& v, const std::string& what) {
  Vector3 out;
  if (!ReadField(v, out)) throw DocumentError(what + " must be an array of 3 numbers");
  return out;
}

void ApplyTransform(const Json& t, Transform& tr, const std::string& objName) {
  if (!t.is_object()) throw DocumentError("\"transform\" of \"" + objName + "\" must be an object");
  if (auto* p = Member(t, "position"))
    tr.SetLocalPosition(ReadVec3(*p, "\"position\" of \"" + objName + "\""));
  // "rotation" wins when both forms are given; "euler" is then not even read, so a mistake in it
  // goes unreported.
  if (auto* r = Member(t, "rotation")) {
    Quaternion q;
    if (!ReadField(*r, q))
      throw DocumentError("\"rotation\" of \"" + objName + "\" must be an array of 4 numbers");
    tr.SetLocalRotation(q.normalized());
  } else if (auto* e = Member(t, "euler")) {
    tr.SetLocalRotation(Quaternion::Euler(ReadVec3(*e, "\"euler\" of \"" + objName + "\"")));
  }
  if (auto* s = Member(t, "scale"))
    tr.SetLocalScale(ReadVec3(*s, "\"scale\" of \"" + objName + "\""));
}

// An entry without a "type" string fails the whole build, but a type that is unknown or cannot be
// created costs only that component.
void AddComponents(const Json& list, SceneObject& obj, TreeBuild& build) {
  if (!list.is_array())
    throw DocumentError("\"components\" of \"" + obj.name() + "\" must be an array");
  for (const Json& entry : list) {
    const Json* type = entry.is_object() ? Member(entry, "type") : nullptr;
    if (!type || !type->is_string())
      throw DocumentError("a component of \"" + obj.name() + "\" has no \"type\" string");
    std::string typeName = type->get<std::string>();
    const TypeInfo* info = TypeRegistry::Find(typeName);
    if (!info || !info->create) {
      Console::Error("Component type \"" + typeName + "\" on \"" + obj.name() +
                     (info ? "\" cannot be created" : "\" is not registered") + "; skipped");
      continue;
    }
    Component& c = obj.AttachComponent(info->create());
    if (auto* en = Member(entry, "enabled")) {
      if (!en->is_boolean())
        Console::Warning("\"enabled\" of " + typeName + " on \"" + obj.name() +
                         "\" is not a boolean");
      else
        c.SetEnabled(en->get<bool>());
    }
    const Json* fields = Member(entry, "fields");
    if (!fields) continue;
    if (!fields->is_object()) {
      Console::Warning("\"fields\" of " + typeName + " on \"" + obj.name() + "\" is not an object");
      continue;
    }
    for (auto it = fields->begin(); it != fields->end(); ++it) {
      const FieldInfo* f = TypeRegistry::FindField(*info, it.key());
      if (!f) {
        Console::Warning("Unknown field \"" + it.key() + "\" of " + typeName + " on \"" +
                         obj.name() + "\"");
        continue;
      }
      if (f->isReference) {
        // The target may be a node later in the document that does not exist yet, so the value is
        // queued for ResolveRefs instead of being set here.
        build.refs.push_back({Ref<Component>(c), f, typeName, it.value()});
      } else if (!f->set(c, it.value())) {
        Console::Warning("Field \"" + it.key() + "\" of " + typeName + " on \"" + obj.name() +
                         "\": value " + it.value().dump() + " does not fit; kept the default");
      }
    }
  }
}

void BuildInto(const Json& doc, SceneObject& obj, TreeBuild& build) {
  if (auto* a = Member(doc, "active")) {
    if (!a->is_boolean())
      throw DocumentError("\"active\" of \"" + obj.name() + "\" must be a boolean");
    Lifecycle::SetActiveSelfQuietly(obj, a->get<bool>());
  }
  if (auto* t = Member(doc, "tag")) {
    if (!t->is_string()) throw DocumentError("\"tag\" of \"" + obj.name() + "\" must be a string");
    obj.SetTag(t->get<std::string>());
  }
  if (auto* l = Member(doc, "layer")) {
    int layer = 0;
    // Both ends are accepted: 0 and 31 pass, while -1 and 32 throw.
    if (!ReadField(*l, layer) || layer < 0 || layer > 31)
      throw DocumentError("\"layer\" of \"" + obj.name() + "\" must be an integer 0..31");
    obj.SetLayer(layer);
  }
  if (auto* t = Member(doc, "transform")) ApplyTransform(*t, obj.GetTransform(), obj.name());
  if (auto* c = Member(doc, "components")) AddComponents(*c, obj, build);
  if (auto* ch = Member(doc, "children")) {
    if (!ch->is_array())
      throw DocumentError("\"children\" of \"" + obj.name() + "\" must be an array");
    for (const Json& child : *ch) {
      // Each child is complete, with its own descendants, before its parent adopts it. If a later
      // sibling throws, the unique_ptr in each enclosing BuildNode releases what was built so far.
      Lifecycle::AdoptDetached(BuildNode(child, build), obj.GetTransform());
    }
  }
}

std::unique_ptr<SceneObject> BuildNode(const Json& doc, TreeBuild& build) {
  if (!doc.is_object()) throw DocumentError("an object document must be a JSON object");
  const Json* name = Member(doc, "name");
  if (!name || !name->is_string()) throw DocumentError("an object document has no \"name\" string");
  std::unique_ptr<SceneObject> obj = Lifecycle::NewDetached(name->get<std::string>());
  BuildInto(doc, *obj, build);
  return obj;
}

}  // namespace

std::unique_ptr<SceneObject> BuildTree(const Json& doc, TreeBuild& build) {
  // BuildNode recurses once per level of children; the check bounds that recursion.
  if (!WithinDocumentDepth(doc))
    throw DocumentError("an object document nests deeper than " +
                        std::to_string(kMaxDocumentDepth));
  return BuildNode(doc, build);
}

// Paths are relative to `root`, whose own name is not part of them. Leading slashes are dropped,
// so "", "/" and "//" all give the root itself, and "/a/b" searches for "a/b".
SceneObject* FindBelow(SceneObject& root, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return &root;
  Transform* t = root.GetTransform().Find(path);
  return t ? &t->Object() : nullptr;
}

// Must run after the whole tree is built. An unresolved reference only warns, and the list is
// emptied at the end so that no entry is resolved twice.
void ResolveRefs(TreeBuild& build, const ReferenceResolver& resolver) {
  for (auto& p : build.refs) {
    if (!p.component) continue;
    if (!p.field->resolve(*p.component, p.value, resolver))
      Console::Warning("Reference " + p.value.dump() + " of field \"" + p.field->name + "\" of " +
                       p.typeName + " on \"" + p.component->name() + "\" does not resolve");
  }
  build.refs.clear();
}

}  // namespace detail

namespace {

// Looks paths up from the root of the tree being built, which is not in a scene yet. It keeps a
// plain reference, so it must not outlive that root.
class RootResolver : public ReferenceResolver {
 public:
  explicit RootResolver(SceneObject& root) : root_(root) {}
  SceneObject* FindObject(std::string_view path) const override {
    return detail::FindBelow(root_, path);
  }

 private:
  SceneObject& root_;
};

// Returns null after logging when the document is malformed; the partial tree is already destroyed
// by the time the handler runs. Other exception types pass through to the caller.
std::unique_ptr<SceneObject> BuildResolved(const Json& doc) {
  detail::TreeBuild build;
  try {
    std::unique_ptr<SceneObject> root = detail::BuildTree(doc, build);
    detail::ResolveRefs(build, RootResolver(*root));
    return root;
  } catch (const DocumentError& e) {
    build.refs.clear();
    Console::Error(std::string("Instantiate failed: ") + e.what());
    return nullptr;
  }
}

}  // namespace

SceneObject* Instantiate(const Template& tmpl, Transform* parent) {
  if (!tmpl.valid()) {
    Console::Error("Instantiate failed: empty template \"" + tmpl.name() + "\"");
    return nullptr;
  }
  return Instantiate(tmpl.document(), parent);
}

// Attaching comes last, so a document that fails to build leaves the parent and the scene
// untouched.
SceneObject* Instantiate(const Json& objectDocument, Transform* parent) {
  std::unique_ptr<SceneObject> root = BuildResolved(objectDocument);
  if (!root) return nullptr;
  if (parent) return &Lifecycle::AttachUnder(std::move(root), *parent);
  return &Lifecycle::AttachRoot(std::move(root), SceneManager::ActiveScene());
}

SceneObject* InstantiateInScene(const Json& objectDocument, Scene& scene) {
  std::unique_ptr<SceneObject> root = BuildResolved(objectDocument);
  if (!root) return nullptr;
  return &Lifecycle::AttachRoot(std::move(root), scene);
}

namespace {

using CopyMap = std::unordered_map<const Trackable*, Trackable*>;

// Fills `map` with each copied object, transform and component, and `copies` with the components
// whose references still point at the originals' targets.
std::unique_ptr<SceneObject> CopyTree(const SceneObject& src, CopyMap& map,
                                      std::vector<Component*>& copies) {
  std::unique_ptr<SceneObject> dst = Lifecycle::NewDetached(src.name());
  dst->SetTag(src.tag());
  dst->SetLayer(src.layer());
  Lifecycle::SetActiveSelfQuietly(*dst, src.activeSelf());
  const Transform& st = src.GetTransform();
  Transform& dt = dst->GetTransform();
  dt.SetLocalPosition(st.localPosition());
  dt.SetLocalRotation(st.localRotation());
  dt.SetLocalScale(st.localScale());
  map[&src] = dst.get();
  map[&st] = &dt;
  for (Component* c : src.Components()) {
    // The new object already has its own transform, whose local values were set above. Components
    // awaiting destruction are left out of the map too, so references to them find no copy.
    if (c == &st || c->destroyPending()) continue;
    std::unique_ptr<Component> copy = Lifecycle::CloneComponent(*c);
    if (!copy) {
      Console::Warning(std::string("Instantiate: a component of type ") + typeid(*c).name() +
                       " on \"" + src.name() + "\" cannot be copied; skipped");
      continue;
    }
    Component& added = dst->AttachComponent(std::move(copy));
    map[c] = &added;
    copies.push_back(&added);
  }
  for (int i = 0; i < st.childCount(); ++i) {
    std::unique_ptr<SceneObject> child = CopyTree(st.GetChild(i)->Object(), map, copies);
    Lifecycle::AdoptDetached(std::move(child), dt);
  }
  return dst;
}

}  // namespace

// Remapping waits until the full tree is copied because a component may refer to a node copied
// after it. If A's component refers to A's child B, the map holds B's copy only once the recursion
// has returned.
SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
  CopyMap map;
  std::vector<Component*> copies;
  std::unique_ptr<SceneObject> root = CopyTree(original, map, copies);
  ReferenceRemap remap = [&map](const Trackable* t) -> Trackable* {
    auto it = map.find(t);
    // Null tells the field's remap that the target has no copy, either because it lies outside the
    // copied tree or because it was skipped.
    return it == map.end() ? nullptr : it->second;
  };
  for (Component* c : copies) {
    const TypeInfo* info = TypeRegistry::TypeOf(*c);
    if (!info) continue;
    for (const FieldInfo* f : TypeRegistry::AllFields(*info))
      if (f->isReference && f->remap) f->remap(*c, remap);
  }
  if (parent) return &Lifecycle::AttachUnder(std::move(root), *parent);
  return &Lifecycle::AttachRoot(std::move(root), SceneManager::ActiveScene());
}

}  // namespace engine
