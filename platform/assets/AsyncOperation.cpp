/*
 * Drives an operation from None through Processing to one final state. Starting, updating, waiting
 * and aborting each test the status first, so a call out of turn does nothing. Subscribers run
 * inside Finish, after status, error and progress are set, while one that arrives later runs at
 * once in the subscribing call.
 */
#include "platform/assets/AsyncOperation.h"

namespace assets {

void AsyncOperation::AddCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  if (IsDone()) {
    fn(*this);
    return;
  }
  completed_.Add([this, fn = std::move(fn)] { fn(*this); });
}

engine::Subscription AsyncOperation::SubscribeCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return {};
  if (IsDone()) {
    fn(*this);
    return {};
  }
  return completed_.Subscribe([this, fn = std::move(fn)] { fn(*this); });
}

void AsyncOperation::WaitForAsyncComplete() {
  if (IsDone()) return;
  if (status_ == OperationStatus::None) StartByScheduler();
  if (!IsDone()) OnWaitForAsyncComplete();
}

void AsyncOperation::StartByScheduler() {
  if (status_ != OperationStatus::None) return;
  status_ = OperationStatus::Processing;
  OnStart();
}

void AsyncOperation::UpdateByScheduler() {
  if (status_ == OperationStatus::Processing) OnUpdate();
}

void AsyncOperation::Abort(const std::string& error) {
  if (IsDone()) return;
  // OnAbort may drop the last shared owner; this reference keeps the object alive for the Finish
  // call.
  std::shared_ptr<AsyncOperation> self = weak_from_this().lock();
  OnAbort();
  Finish(OperationStatus::Failed, error);
}

void AsyncOperation::OnWaitForAsyncComplete() {
  for (int i = 0; i < 100000 && !IsDone(); ++i) OnUpdate();
}

void AsyncOperation::Finish(OperationStatus status, std::string error) {
  if (IsDone()) return;
  // Even None or Processing ends as Failed here, so IsDone holds from now on.
  if (status != OperationStatus::Succeed) status = OperationStatus::Failed;
  status_ = status;
  error_ = std::move(error);
  progress_ = 1.0f;
  // Keep this operation alive while subscribers run (one of them may drop the last owner).
  std::shared_ptr<AsyncOperation> self = weak_from_this().lock();
  completed_.InvokeOnce();
}

}  // namespace assets
