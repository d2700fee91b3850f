#pragma once
// Looking up widgets inside a UI tree by child path: Find<Button>(root, "bg/Buttons/Ok").

#include <string_view>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace ui {

// The descendant of `root` at `path` ("a/b/c", each part a direct child by name; "" is root
// itself), inactive ones included; nullptr if there is none.
inline engine::SceneObject* FindChild(const engine::SceneObject& root, std::string_view path) {
  if (path.empty()) return const_cast<engine::SceneObject*>(&root);
  engine::Transform* t = root.GetTransform().Find(path);
  return t ? &t->Object() : nullptr;
}

// The first T on the descendant at `path`; nullptr when the object or the component is missing.
template <class T>
T* Find(const engine::SceneObject& root, std::string_view path) {
  engine::SceneObject* o = FindChild(root, path);
  return o ? o->GetComponent<T>() : nullptr;
}

}  // namespace ui
