#pragma once
// Routines: C++20 coroutines driven by the frame loop.
//
//   engine::Routine Blink(Lamp* lamp) {
//     while (true) {
//       lamp->Toggle();
//       co_await engine::WaitSeconds{0.5f};
//     }
//   }
//   handle = component.StartRoutine(Blink(lamp));
//
// Awaitables: NextFrame, WaitSeconds (scaled game time), WaitRealtime, EndOfFrame,
// WaitUntil{predicate}, another Routine (runs it to completion at once up to its first
// suspension; its exception propagates into the awaiting routine), and any object or
// shared_ptr to an object that has `bool IsDone() const` (asset operations, requests ...),
// which is polled like WaitUntil. Waits are checked at the frame loop's routine step; every
// wait lasts at least until the next frame, EndOfFrame resumes at the end of the current one.
// An exception that leaves the outermost routine ends it and is logged once through
// Console::Exception.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

class Component;

namespace detail {
struct RoutineChain;
}

struct NextFrame {};
struct EndOfFrame {};
struct WaitSeconds {
  float seconds = 0;
};
struct WaitRealtime {
  float seconds = 0;
};
struct WaitUntil {
  std::function<bool()> predicate;
};

// Generic hook for completion-style objects; deriving is optional (duck typing suffices).
class Awaitable {
 public:
  virtual ~Awaitable() = default;
  virtual bool IsDone() const = 0;
};

template <class T>
concept HasIsDone = requires(const T& t) {
  { t.IsDone() } -> std::convertible_to<bool>;
};

struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  // co_await of a nested routine; owns it when it was a temporary.
  struct Awaiter {
    Handle child;
    bool owns = false;
    Awaiter(Handle h, bool own) : child(h), owns(own) {}
    Awaiter(Awaiter&& o) noexcept : child(std::exchange(o.child, {})), owns(o.owns) {}
    Awaiter& operator=(Awaiter&&) = delete;
    ~Awaiter();
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const;
  };

  struct SimpleAwaiter {  // the fixed waits
    int kind;
    double value;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct PredicateAwaiter {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
  };

  struct promise_type {
    detail::RoutineChain* chain = nullptr;
    std::coroutine_handle<> parent;
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    SimpleAwaiter await_transform(NextFrame) const noexcept;
    SimpleAwaiter await_transform(EndOfFrame) const noexcept;
    SimpleAwaiter await_transform(WaitSeconds w) const noexcept;
    SimpleAwaiter await_transform(WaitRealtime w) const noexcept;
    PredicateAwaiter await_transform(WaitUntil w) const { return {std::move(w.predicate)}; }
    Awaiter await_transform(Routine& r) const noexcept { return {r.handle_, false}; }
    Awaiter await_transform(Routine&& r) const noexcept { return {r.Release(), true}; }
    template <class T>
    requires HasIsDone<T> PredicateAwaiter await_transform(const T& op)
    const {
      const T* p = &op;  // the operand outlives the suspension (it is in the awaiting frame)
      return {[p] { return static_cast<bool>(p->IsDone()); }};
    }
    template <class T>
    requires HasIsDone<T> PredicateAwaiter await_transform(std::shared_ptr<T> op)
    const {
      return {[op = std::move(op)] { return !op || static_cast<bool>(op->IsDone()); }};
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }

 private:
  friend struct detail::RoutineChain;
  friend class RoutineScheduler;
  explicit Routine(Handle h) : handle_(h) {}
  Handle Release() { return std::exchange(handle_, {}); }

  Handle handle_;
};

// The frame loop's side of routines; components use StartRoutine/StopRoutine.
class RoutineScheduler {
 public:
  // Starts a routine owned by `owner` (may be null: runs until it ends or the context ends).
  static RoutineHandle Start(Routine routine, Component* owner);
  static void Stop(RoutineHandle handle);
  static void StopAllOf(const Component* owner);
  static bool IsRunning(RoutineHandle handle);
  static int RunningCount();

  static void ResumeDue();         // frame step 5
  static void ResumeEndOfFrame();  // frame step 10
  static void StopAll();           // destroys every routine (the context, when it ends)
};

}  // namespace engine
