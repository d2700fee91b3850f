#pragma once
// A scene load: loads the scene document, then creates the scene through the engine's scene
// manager (Single replaces the loaded scenes, Additive adds one). With suspendLoad the document is
// loaded but the scene is only created after UnSuspend. Completes exactly once, also on failure.

#include <memory>
#include <string>

#include "platform/assets/AssetHandle.h"
#include "platform/assets/AsyncOperation.h"

namespace engine {
class Scene;
}

namespace assets {

class Package;

class SceneHandle : public AsyncOperation {
 public:
  SceneHandle(std::shared_ptr<AssetHandle> documentHandle, SceneLoadMode mode, bool suspendLoad);
  static std::shared_ptr<SceneHandle> Failed(std::string error);

  SceneLoadMode Mode() const { return mode_; }
  const std::string& Location() const { return location_; }
  // The created scene while it is loaded; nullptr before success and after it was unloaded.
  engine::Scene* GetScene() const;
  // Lets a suspended load create its scene (at the next update).
  void UnSuspend() { suspended_ = false; }
  bool IsSuspended() const { return suspended_; }

 protected:
  void OnUpdate() override { Step(false); }
  void OnWaitForAsyncComplete() override { Step(true); }
  void OnAbort() override;

 private:
  void Step(bool now);

  std::shared_ptr<AssetHandle> document_;
  SceneLoadMode mode_;
  bool suspended_;
  std::string location_;
  engine::Scene* scene_ = nullptr;
  int sceneId_ = 0;
};

}  // namespace assets
