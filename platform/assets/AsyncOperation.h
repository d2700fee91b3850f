#pragma once
// Base of every asynchronous operation of the asset system, including custom ones that callers
// derive and start with AssetSystem::StartOperation. The scheduler runs OnStart once, then OnUpdate
// once per frame (from the asset system's per-frame update, on the main thread) until the operation
// finishes. Each operation finishes exactly once: Succeed or Failed, with an error text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/assets/AssetTypes.h"

namespace assets {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  virtual ~AsyncOperation() = default;

  OperationStatus Status() const { return status_; }
  const std::string& Error() const { return error_; }
  bool IsDone() const {
    return status_ == OperationStatus::Succeed || status_ == OperationStatus::Failed;
  }
  float Progress() const { return IsDone() ? 1.0f : progress_; }
  int32_t Priority() const { return priority_; }
  void SetPriority(int32_t priority) { priority_ = priority; }

  // Subscribes to completion until it fires; runs at once when the operation is already done.
  void AddCompleted(std::function<void(AsyncOperation&)> fn);
  // The same, until the subscription is dropped (an empty one when it ran at once).
  [[nodiscard]] engine::Subscription SubscribeCompleted(std::function<void(AsyncOperation&)> fn);
  void ClearCompleted() { completed_.Clear(); }

  // Finishes the operation now, on the calling (main) thread.
  void WaitForAsyncComplete();

  // Scheduler entry points.
  void StartByScheduler();
  void UpdateByScheduler();
  // Ends an unfinished operation as Failed with `error` (the asset system or its package is going
  // away), so whoever awaits it goes on. OnAbort releases what the operation holds first.
  void Abort(const std::string& error);
  // The package an operation belongs to (compared only), so destroying it ends its operations.
  void SetOwner(const void* owner) { owner_ = owner; }
  const void* Owner() const { return owner_; }

 protected:
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  // Default: run OnUpdate until done (bounded); operations that can finish at once override it.
  virtual void OnWaitForAsyncComplete();
  virtual void OnAbort() {}

  // Completes the operation once (later calls are ignored) and runs the completion subscribers.
  void Finish(OperationStatus status, std::string error = {});
  void SetProgress(float progress) { progress_ = progress; }

 private:
  OperationStatus status_ = OperationStatus::None;
  std::string error_;
  float progress_ = 0.0f;
  int32_t priority_ = 0;
  const void* owner_ = nullptr;
  CompletionList completed_;
};

// An operation finished at creation (results known at once, e.g. refused input).
class CompletedOperation : public AsyncOperation {
 public:
  CompletedOperation(OperationStatus status, std::string error) {
    Finish(status, std::move(error));
  }
};

}  // namespace assets
