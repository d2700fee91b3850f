#pragma once
// A loaded scene: a named set of root objects. Scenes are owned by the SceneManager.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"

namespace engine {

class Scene {
 public:
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  std::vector<SceneObject*> GetRootObjects() const;

 private:
  friend class SceneManager;
  friend class SceneObject;
  friend class Transform;
  friend struct detail::Lifecycle;
  Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}

  std::string name_;
  int handle_;
  bool loaded_ = true;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace engine
