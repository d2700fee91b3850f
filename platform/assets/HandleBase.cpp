/*
 * Ties handles to a shared entry: construction raises its count and Release lowers it. Completion
 * travels from the entry through its weak waiter list to the handles still alive, and from there
 * to their subscribers. A handle hears of a pending load only once AttachHandle has registered it.
 */
#include "platform/assets/HandleBase.h"

#include "platform/assets/AsyncOperation.h"

namespace assets {

void AssetEntry::Complete(OperationStatus result, std::string errorText) {
  if (IsDone()) return;
  status = result == OperationStatus::Succeed ? result : OperationStatus::Failed;
  error = std::move(errorText);
  loadOperation.reset();
  // The loop walks a local list and touches no member, so callbacks may change the entry
  // meanwhile.
  auto waiting = std::move(waiters);
  waiters.clear();
  for (auto& weak : waiting)
    if (auto handle = weak.lock()) handle->NotifyCompleted();
}

HandleBase::HandleBase(std::shared_ptr<AssetEntry> entry) : entry_(std::move(entry)) {
  if (entry_) ++entry_->refCount;
}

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
  --entry_->refCount;
  entry_.reset();
  completed_.Clear();
}

void HandleBase::WaitForAsyncComplete() {
  if (!entry_ || entry_->IsDone()) return;
  // The local copy keeps the operation alive when Complete resets loadOperation during the wait.
  if (auto op = entry_->loadOperation) op->WaitForAsyncComplete();
}

void HandleBase::AddCompletedImpl(std::function<void()> fn) {
  if (!fn || !entry_) return;
  if (entry_->IsDone()) {
    fn();
    return;
  }
  completed_.Add(std::move(fn));
}

void AttachHandle(const std::shared_ptr<AssetEntry>& entry,
                  const std::shared_ptr<HandleBase>& handle) {
  if (entry && !entry->IsDone()) entry->waiters.push_back(handle);
}

}  // namespace assets
