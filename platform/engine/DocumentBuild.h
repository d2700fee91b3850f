#pragma once
// Internal to the engine: building detached object trees from documents (Document.cpp), shared
// by template instantiation and scene loading.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/FieldCodec.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"

namespace engine::detail {

class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PendingRef {
  Ref<Component> component;
  const FieldInfo* field = nullptr;
  std::string typeName;
  Json value;
};

struct TreeBuild {
  std::vector<PendingRef> refs;
};

// A detached tree for `doc` (throws DocumentError on a malformed document).
std::unique_ptr<SceneObject> BuildTree(const Json& doc, TreeBuild& build);
// Applies the deferred reference fields; problems are logged as warnings.
void ResolveRefs(TreeBuild& build, const ReferenceResolver& resolver);
// Object at a path below `root` ("" = root itself).
SceneObject* FindBelow(SceneObject& root, std::string_view path);

}  // namespace engine::detail
