#pragma once
// A value that an asynchronous load delivers later: done once, with a result or an error text.
// Continuations added with OnCompleted run at once when the task is already done, otherwise when
// it completes (on the main thread, in the order added). Routines wait for a task with
// `co_await task` (it has IsDone), resumed at the first routine step after completion.
//
//   korvo::TaskSource<int> source;
//   korvo::Task<int> task = source.GetTask();
//   task.OnCompleted([task] { use(task.Result()); });
//   source.SetResult(3);

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvo {

template <class T>
class TaskSource;

namespace task_detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct State {
  bool done = false;
  bool failed = false;
  Stored<T> value{};
  std::string error;
  std::vector<std::function<void()>> continuations;

  void Complete() {
    done = true;
    auto run = std::move(continuations);
    continuations.clear();
    for (auto& fn : run) fn();
  }
};

}  // namespace task_detail

template <class T = void>
class Task {
 public:
  // An empty task: never completes (IsDone false, no continuations run).
  Task() = default;

  static Task FromResult(task_detail::Stored<T> value = {}) {
    Task t(std::make_shared<task_detail::State<T>>());
    t.state_->value = std::move(value);
    t.state_->done = true;
    return t;
  }
  static Task FromError(std::string error) {
    Task t(std::make_shared<task_detail::State<T>>());
    t.state_->failed = true;
    t.state_->error = std::move(error);
    t.state_->done = true;
    return t;
  }

  bool valid() const { return state_ != nullptr; }
  bool IsDone() const { return state_ && state_->done; }
  // Done with an error.
  bool IsFaulted() const { return state_ && state_->done && state_->failed; }
  const std::string& Error() const {
    static const std::string kNone;
    return state_ ? state_->error : kNone;
  }
  // The result once done; a default value before that and when the task failed.
  template <class U = T>
  requires(!std::is_void_v<U>) const U& Result() const {
    static const U kDefault{};
    return IsDone() && !state_->failed ? state_->value : kDefault;
  }

  void OnCompleted(std::function<void()> fn) const {
    if (!fn || !state_) return;
    if (state_->done) {
      fn();
      return;
    }
    state_->continuations.push_back(std::move(fn));
  }

 private:
  friend class TaskSource<T>;
  explicit Task(std::shared_ptr<task_detail::State<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<task_detail::State<T>> state_;
};

// The completing side of a Task. Only the first SetResult / SetError counts.
template <class T = void>
class TaskSource {
 public:
  TaskSource() : state_(std::make_shared<task_detail::State<T>>()) {}

  Task<T> GetTask() const { return Task<T>(state_); }
  bool IsDone() const { return state_->done; }

  template <class U = T>
  requires(!std::is_void_v<U>) void SetResult(U value) const {
    if (state_->done) return;
    state_->value = std::move(value);
    state_->Complete();
  }
  template <class U = T>
  requires std::is_void_v<U>
  void SetResult() const {
    if (!state_->done) state_->Complete();
  }
  void SetError(std::string error) const {
    if (state_->done) return;
    state_->failed = true;
    state_->error = std::move(error);
    state_->Complete();
  }

 private:
  std::shared_ptr<task_detail::State<T>> state_;
};

}  // namespace korvo
