/*
 * A scene load runs as an operation that waits for its document handle, then asks the scene
 * manager to build the scene and finishes. Both the per-frame update and the blocking wait go
 * through Step, which returns early until the next stage is possible. The document is held only
 * until the scene is built, or the load fails or is aborted.
 */
#include "platform/assets/SceneHandle.h"

#include <algorithm>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/Package.h"
#include "platform/engine/SceneManager.h"

namespace assets {

SceneHandle::SceneHandle(std::shared_ptr<AssetHandle> documentHandle, SceneLoadMode mode,
                         bool suspendLoad)
    : document_(std::move(documentHandle)), mode_(mode), suspended_(suspendLoad) {
  if (document_) location_ = document_->Location();
}

// The handle is already finished when returned and was never started as an operation.
std::shared_ptr<SceneHandle> SceneHandle::Failed(std::string error) {
  auto handle = std::make_shared<SceneHandle>(nullptr, SceneLoadMode::Single, false);
  handle->Finish(OperationStatus::Failed, std::move(error));
  return handle;
}

// The stored pointer is only compared, never dereferenced, as the scene may be gone. The id check
// rejects a different scene that was later created at the same address.
engine::Scene* SceneHandle::GetScene() const {
  if (!scene_) return nullptr;
  for (engine::Scene* s : engine::SceneManager::LoadedScenes())
    if (s == scene_ && s->handle() == sceneId_) return s;
  return nullptr;
}

void SceneHandle::OnAbort() {
  if (document_) document_->Release();
}

void SceneHandle::Step(bool now) {
  if (IsDone()) return;
  if (!document_) return Finish(OperationStatus::Failed, "The scene handle is invalid.");
  if (now) document_->WaitForAsyncComplete();
  if (!document_->IsDone()) return;
  if (document_->Status() != OperationStatus::Succeed) {
    // The error text is copied before the release, so it no longer depends on the document handle.
    std::string error = document_->LastError();
    document_->Release();
    return Finish(OperationStatus::Failed, error);
  }
  // A suspended load stays unfinished here even when waited for; the document remains held until a
  // Step after UnSuspend.
  if (suspended_) {
    SetProgress(0.9f);
    return;
  }
  auto doc = document_->GetAssetObject<SceneAsset>();
  engine::Scene* scene =
      doc ? engine::SceneManager::LoadScene(doc->Document(), mode_ == SceneLoadMode::Single
                                                                 ? engine::LoadMode::Single
                                                                 : engine::LoadMode::Additive)
          : nullptr;
  // The scene owns its objects now; the document can be unloaded.
  document_->Release();
  if (!scene) return Finish(OperationStatus::Failed, "Failed to create scene " + location_);
  scene_ = scene;
  sceneId_ = scene->handle();
  Finish(OperationStatus::Succeed);
}

std::shared_ptr<SceneHandle> Package::LoadSceneAsync(std::string_view location, SceneLoadMode mode,
                                                     bool suspendLoad, int32_t priority) {
  auto document = LoadAssetAsync(location, &SceneAsset::AcceptsKind, priority);
  auto handle = std::make_shared<SceneHandle>(document, mode, suspendLoad);
  // Owner and priority are set before the operation is started.
  handle->SetOwner(this);
  handle->SetPriority(priority);
  AssetSystem::StartOperation(handle);
  return handle;
}

std::shared_ptr<SceneHandle> Package::LoadSceneSync(std::string_view location, SceneLoadMode mode) {
  // Never suspended, because the wait below could not finish such a load.
  auto handle = LoadSceneAsync(location, mode, false, 100);
  handle->WaitForAsyncComplete();
  return handle;
}

}  // namespace assets
