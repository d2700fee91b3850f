/*
 * Polls an asset handle on each update until it can finish as succeeded or failed; a synchronous
 * wait goes through the handle and then the same poll.
 */
#include "core/CreatePoolOperation.h"

namespace korvo {

void CreatePoolOperation::OnStart() {
  _steps = ESteps::Waiting;
}

void CreatePoolOperation::OnUpdate() {
  if (_steps != ESteps::Waiting) return;
  // Tested before IsDone, so a handle released during the wait ends the operation.
  if (!_handle || !_handle->IsValid()) {
    _steps = ESteps::Done;
    Finish(assets::OperationStatus::Failed, "AssetOperationHandle is invalid.");
    return;
  }
  if (!_handle->IsDone()) return;
  _steps = ESteps::Done;
  if (!_handle->AssetObject()) {
    Finish(assets::OperationStatus::Failed, "AssetObject is null.");
    return;
  }
  Finish(assets::OperationStatus::Succeed);
}

void CreatePoolOperation::OnWaitForAsyncComplete() {
  if (_steps == ESteps::Done) return;
  if (_handle) _handle->WaitForAsyncComplete();
  OnUpdate();
}

}  // namespace korvo
