#pragma once
// Object documents: templates, and the objects of scene documents.
//
//   {"name": "Panel",                       required, a string
//    "active": true, "tag": "Untagged", "layer": 0,
//    "transform": {"position": [x,y,z], "rotation": [x,y,z,w] | "euler": [x,y,z],
//                  "scale": [x,y,z]},
//    "components": [{"type": "RegisteredName", "enabled": true, "fields": {"Name": value}}],
//    "children": [<object document>, ...]}
//
// Every key but "name" is optional. A reference field's value is a path inside the document:
// "" for the template's root object, "Child/Grandchild" down from it by names, or
// {"path": "...", "component": "RegisteredName"} to name the component type; null for none.
// A Ref<SceneObject> field gets the object, Ref<Transform> its transform, Ref<SomeComponent>
// the first such component on it. References resolve after every object exists, before any
// OnCreate runs. A malformed document creates nothing and logs an error; an unknown component
// type or a bad field value is logged and skipped.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"

namespace engine {

class Scene;

// Documents whose arrays and objects nest deeper than this are refused before anything walks
// them: building, copying and printing a document all recurse, so a hostile file could otherwise
// exhaust the stack. Matches the JSON node's parse limit.
inline constexpr int kMaxDocumentDepth = 512;
// True when `doc` nests at most `maxDepth` arrays and objects (a scalar is depth 0, `{}` depth
// 1). Walks without recursion.
bool WithinDocumentDepth(const Json& doc, int maxDepth = kMaxDocumentDepth);

// An immutable object document, cheap to copy; what resources and asset packages hand out.
class Template {
 public:
  Template() = default;
  explicit Template(Json document, std::string name = {});
  // Parses JSON text; a failure if it is not JSON, not an object or nested deeper than
  // kMaxDocumentDepth.
  static Result<Template> Parse(std::string_view text, std::string name = {});

  bool valid() const { return static_cast<bool>(doc_); }
  const Json& document() const;  // an empty object when invalid
  const std::string& name() const { return name_; }

 private:
  std::shared_ptr<const Json> doc_;
  std::string name_;
};

// New object tree from a document, under `parent` (local values as authored) or as a root of
// the active scene. Objects keep the document's names. A malformed document (including one
// nested deeper than kMaxDocumentDepth) creates nothing: nullptr and an error line.
SceneObject* Instantiate(const Template& tmpl, Transform* parent = nullptr);
SceneObject* Instantiate(const Json& objectDocument, Transform* parent = nullptr);
SceneObject* InstantiateInScene(const Json& objectDocument, Scene& scene);
// A copy of an existing object tree (components copied, authored references into the tree
// re-pointed at the copies). Component types that cannot be copied are skipped with a warning.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);

}  // namespace engine
