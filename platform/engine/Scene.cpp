/*
 * Frees a scene's root objects from last to first, and lists them as non-owning pointers.
 */
#include "platform/engine/Scene.h"

namespace engine {

Scene::~Scene() {
  while (!roots_.empty()) roots_.pop_back();
}

std::vector<SceneObject*> Scene::GetRootObjects() const {
  std::vector<SceneObject*> out;
  out.reserve(roots_.size());
  for (auto& r : roots_) out.push_back(r.get());
  return out;
}

}  // namespace engine
