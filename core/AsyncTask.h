#pragma once
// A task its owner completes by hand: waiters register continuations on its awaiter, and
// OnComplete(value) runs them at once, on the completing caller's stack.
//
//   auto task = std::make_shared<korvo::AsyncTask<int>>();
//   co_await *task;                 // any C++20 coroutine; resumed inside OnComplete
//   use(task->GetResualt());
//   ...
//   task->OnComplete(42);
//
// Every continuation registered before completion runs once, in the order registered; one
// registered after completion runs at once and is not kept, so no coroutine is resumed twice.
// An engine::Routine waits through IsDone and goes on at its next step after completion.
// Main thread (or the owner serialises registration and completion). Not copyable or movable:
// the awaiter points back at its task.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace korvo {

template <class T>
class AsyncTask;

template <class T>
class Awaiter {
 public:
  explicit Awaiter(AsyncTask<T>& task) : asyncTask(&task) {}
  Awaiter(const Awaiter&) = delete;
  Awaiter& operator=(const Awaiter&) = delete;

  bool IsCompleted() const { return asyncTask->IsComplete(); }
  // Runs `continuation` now when the task is complete, otherwise keeps it for OnComplete.
  void OnCompleted(std::function<void()> continuation) {
    if (!continuation) return;
    if (IsCompleted()) {
      continuation();
      return;
    }
    this->continuation.push_back(std::move(continuation));
  }
  void UnsafeOnCompleted(std::function<void()> c) { OnCompleted(std::move(c)); }
  // Awaiting yields nothing; the waiter reads the value with GetResualt.
  void GetResult() const {}
  // Runs the kept continuations once each, in order, and forgets them.
  void TryInvokeContinuation() {
    std::vector<std::function<void()>> waiting = std::exchange(continuation, {});
    for (auto& c : waiting) c();
  }

  // The coroutine protocol, through a handle on this awaiter (co_await never copies it).
  struct Await {
    Awaiter* awaiter;
    bool await_ready() const { return awaiter->IsCompleted(); }
    void await_suspend(std::coroutine_handle<> h) {
      awaiter->OnCompleted([h] { h.resume(); });
    }
    void await_resume() const { awaiter->GetResult(); }
  };

 private:
  std::vector<std::function<void()>> continuation;
  AsyncTask<T>* asyncTask;
};

template <class T>
class AsyncTask {
 public:
  enum class AwaiterStatus : int32_t { Pending = 0, Succeeded = 1, Faulted = 2, Canceled = 3 };

  AsyncTask() = default;
  AsyncTask(const AsyncTask&) = delete;
  AsyncTask& operator=(const AsyncTask&) = delete;

  Awaiter<T>& GetAwaiter() { return awaiter; }
  typename Awaiter<T>::Await operator co_await() { return {&awaiter}; }
  bool IsComplete() const { return status == AwaiterStatus::Succeeded; }
  bool IsDone() const { return IsComplete(); }
  // Stores the value, marks the task done, then runs the waiting continuations. A second call
  // replaces the value; continuations registered since the first have run already.
  void OnComplete(T value) {
    Resualt = std::move(value);
    status = AwaiterStatus::Succeeded;
    awaiter.TryInvokeContinuation();
  }
  const T& GetResualt() const { return Resualt; }
  AwaiterStatus Status() const { return status; }

 private:
  AwaiterStatus status = AwaiterStatus::Pending;
  Awaiter<T> awaiter{*this};
  T Resualt{};
};

}  // namespace korvo
