/*
 * Connects loads to those waiting for them. Handles count themselves on a shared AssetEntry;
 * AttachHandle registers them as waiters, and Complete stores the result and wakes them. Asset and
 * raw-file accessors give out data only while the entry is held and has succeeded. SceneHandle
 * builds on an AssetHandle: each Step checks the document load and, once it is done and not
 * suspended, creates the scene and finishes.
 */
#include "platform/assets/Handles.h"

#include <algorithm>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/AsyncOperation.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/Package.h"
#include "platform/engine/SceneManager.h"

// ---- HandleBase and AssetEntry ------------------------------------------------------------------

namespace assets {

void AssetEntry::Complete(OperationStatus result, std::string errorText) {
  // The first result wins; a second call neither changes it nor notifies again.
  if (IsDone()) return;
  // Anything other than Succeed is stored as Failed, so the entry always counts as done
  // afterwards.
  status = result == OperationStatus::Succeed ? result : OperationStatus::Failed;
  error = std::move(errorText);
  loadOperation.reset();
  // The list is moved out first, so a callback that touches the entry's waiters cannot disturb
  // this loop. Status and error are already set, so callbacks see the final state.
  auto waiting = std::move(waiters);
  waiters.clear();
  for (auto& weak : waiting)
    if (auto handle = weak.lock()) handle->NotifyCompleted();
}

HandleBase::HandleBase(std::shared_ptr<AssetEntry> entry) : entry_(std::move(entry)) {
  if (entry_) ++entry_->refCount;
}

// After Release the status is None and IsDone is false, even if the load had succeeded.
OperationStatus HandleBase::Status() const {
  return entry_ ? entry_->status : OperationStatus::None;
}

std::string HandleBase::LastError() const {
  return entry_ ? entry_->error : std::string("The handle is released.");
}

bool HandleBase::IsDone() const {
  return entry_ && entry_->IsDone();
}

void HandleBase::Release() {
  if (!entry_) return;
  // The count drops exactly once because entry_ is cleared right after it. Subscribers still
  // waiting are discarded without being called.
  --entry_->refCount;
  entry_.reset();
  completed_.Clear();
}

void HandleBase::WaitForAsyncComplete() {
  if (!entry_ || entry_->IsDone()) return;
  // The local shared_ptr keeps the operation alive while it runs, since Complete resets
  // loadOperation.
  if (auto op = entry_->loadOperation) op->WaitForAsyncComplete();
}

void HandleBase::AddCompletedImpl(std::function<void()> fn) {
  if (!fn || !entry_) return;
  // A finished entry sends no further notification, so a late subscriber has to be called here,
  // before AddCompletedImpl returns.
  if (entry_->IsDone()) {
    fn();
    return;
  }
  completed_.Add(std::move(fn));
}

void AttachHandle(const std::shared_ptr<AssetEntry>& entry,
                  const std::shared_ptr<HandleBase>& handle) {
  // Stored as a weak_ptr, so waiting for completion does not keep a dropped handle alive.
  if (entry && !entry->IsDone()) entry->waiters.push_back(handle);
}

}  // namespace assets

// ---- AssetHandle and RawFileHandle --------------------------------------------------------------

namespace assets {

std::shared_ptr<Asset> AssetHandle::AssetObject() const {
  const auto& e = entry();
  return e && e->status == OperationStatus::Succeed ? e->asset : nullptr;
}

std::shared_ptr<const std::vector<uint8_t>> RawFileHandle::GetRawFileData() const {
  const auto& e = entry();
  return e && e->status == OperationStatus::Succeed ? e->rawData : nullptr;
}

std::optional<std::string> RawFileHandle::GetRawFileText() const {
  auto data = GetRawFileData();
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::string RawFileHandle::GetRawFilePath() const {
  const auto& e = entry();
  return e && e->status == OperationStatus::Succeed ? e->rawFilePath : std::string();
}

}  // namespace assets

// ---- SceneHandle --------------------------------------------------------------------------------

namespace assets {

SceneHandle::SceneHandle(std::shared_ptr<AssetHandle> documentHandle, SceneLoadMode mode,
                         bool suspendLoad)
    : document_(std::move(documentHandle)), mode_(mode), suspended_(suspendLoad) {
  // Copied now because document_ is dropped later, while Location and the error text still need
  // it.
  if (document_) location_ = document_->Location();
}

std::shared_ptr<SceneHandle> SceneHandle::Failed(std::string error) {
  auto handle = std::make_shared<SceneHandle>(nullptr, SceneLoadMode::Single, false);
  handle->Finish(OperationStatus::Failed, std::move(error));
  return handle;
}

engine::Scene* SceneHandle::GetScene() const {
  if (!scene_) return nullptr;
  // The stored pointer is only compared, not dereferenced, until it is found among the loaded
  // scenes. The id then rules out a newer scene that happens to reuse the same address.
  for (engine::Scene* s : engine::SceneManager::LoadedScenes())
    if (s == scene_ && s->handle() == sceneId_) return s;
  return nullptr;
}

void SceneHandle::OnAbort() {
  document_.reset();
}

void SceneHandle::Step(bool now) {
  if (IsDone()) return;
  if (!document_) return Finish(OperationStatus::Failed, "The scene handle is invalid.");
  if (now) document_->WaitForAsyncComplete();
  if (!document_->IsDone()) return;
  if (document_->Status() != OperationStatus::Succeed) {
    // Taken before the reset, because the text is read through the document handle.
    std::string error = document_->LastError();
    document_.reset();
    return Finish(OperationStatus::Failed, error);
  }
  if (suspended_) {
    // The document is ready but no scene exists yet; every Step, waited on or not, stops here
    // until UnSuspend clears the flag.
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
  document_.reset();
  if (!scene) return Finish(OperationStatus::Failed, "Failed to create scene " + location_);
  scene_ = scene;
  // Kept with the pointer so that GetScene can recognise this very scene later.
  sceneId_ = scene->handle();
  Finish(OperationStatus::Succeed);
}

std::shared_ptr<SceneHandle> Package::LoadSceneSync(std::string_view location, SceneLoadMode mode) {
  auto handle = LoadSceneAsync(location, mode, false, 100);
  handle->WaitForAsyncComplete();
  return handle;
}

}  // namespace assets
