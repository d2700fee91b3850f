/*
 * Polls a weakly held asset handle on each update and finishes once, when that handle is gone, has
 * loaded its asset or has come back empty.
 */
#include "core/CreatePoolOperation.h"

namespace korvo {

void CreatePoolOperation::OnStart() {
  _steps = ESteps::Waiting;
}

void CreatePoolOperation::OnUpdate() {
  if (_steps != ESteps::Waiting) return;
  const std::shared_ptr<assets::AssetHandle> handle = _handle.lock();
  if (!handle || !handle->IsValid()) {
    _steps = ESteps::Done;
    Finish(assets::OperationStatus::Failed, "AssetOperationHandle is invalid.");
    return;
  }
  if (!handle->IsDone()) return;
  _steps = ESteps::Done;
  if (!handle->AssetObject()) {
    Finish(assets::OperationStatus::Failed, "AssetObject is null.");
    return;
  }
  Finish(assets::OperationStatus::Succeed);
}

// Finishing goes through OnUpdate, which locks the handle again, so one released during the wait
// ends in Failed.
void CreatePoolOperation::OnWaitForAsyncComplete() {
  if (_steps == ESteps::Done) return;
  if (auto handle = _handle.lock()) handle->WaitForAsyncComplete();
  OnUpdate();
}

}  // namespace korvo
