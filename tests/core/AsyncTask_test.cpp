/*
 * Checks a one-value awaitable task from both sides: coroutines that wait for it, and OnComplete,
 * which stores a value and resumes them. The first tests use a bare coroutine type and log events
 * to a string vector, so the order of resumption can be compared. The last test awaits the task
 * from a component routine that the engine steps.
 */
#include "core/AsyncTask.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

// The smallest coroutine type: starts at once, frame freed at its end.
struct Detached {
  struct promise_type {
    Detached get_return_object() { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
};

// The caller gets control back at the first suspension, so task and out, held by reference, must
// outlive the coroutine. The tag is taken by value and so lives in the coroutine frame.
Detached Wait(AsyncTask<std::string>& task, std::vector<std::string>& out, std::string tag) {
  out.push_back(tag + " waits");
  co_await task;
  out.push_back(tag + " got " + task.GetResualt());
}

TEST(AsyncTask, WaitersResumeInsideOnCompleteOnceEach) {
  AsyncTask<std::string> task;
  std::vector<std::string> out;
  EXPECT_FALSE(task.IsComplete());
  Wait(task, out, "a");
  Wait(task, out, "b");  // both wait: both resume, in order
  EXPECT_EQ(out.size(), 2u);
  task.OnComplete("v");
  out.push_back("OnComplete returned");
  EXPECT_EQ(out, (std::vector<std::string>{"a waits", "b waits", "a got v", "b got v",
                                           "OnComplete returned"}));
  // A second completion resumes nobody again.
  task.OnComplete("w");
  EXPECT_EQ(out.size(), 5u);
  EXPECT_EQ(task.GetResualt(), "w");
}

TEST(AsyncTask, CompleteFirstThenAwaitGoesOnAtOnce) {
  AsyncTask<std::string> task;
  // An empty string equals a default-constructed value, so completion cannot be judged from the
  // stored value.
  task.OnComplete("");
  EXPECT_TRUE(task.IsComplete());  // whatever the value
  std::vector<std::string> out;
  Wait(task, out, "late");
  EXPECT_EQ(out, (std::vector<std::string>{"late waits", "late got "}));

  // A continuation run at once is not kept for a later completion.
  int runs = 0;
  // The task is already complete, so the continuation runs here and runs becomes 1. Had it also
  // been kept, the next OnComplete would make it 2.
  task.GetAwaiter().OnCompleted([&] { ++runs; });
  task.OnComplete("again");
  EXPECT_EQ(runs, 1);
}

TEST(AsyncTask, IsIncompleteUntilOnCompleteWithADefaultValue) {
  AsyncTask<std::shared_ptr<int>> task;
  EXPECT_FALSE(task.IsComplete());
  EXPECT_EQ(task.Status(), AsyncTask<std::shared_ptr<int>>::AwaiterStatus::Pending);
  task.OnComplete(nullptr);
  EXPECT_TRUE(task.GetAwaiter().IsCompleted());
  EXPECT_EQ(task.Status(), AsyncTask<std::shared_ptr<int>>::AwaiterStatus::Succeeded);
}

class AsyncTaskRoutine : public test::EngineTest {};

class Waiter : public engine::Component {
 public:
  std::shared_ptr<AsyncTask<int>> task;
  // Stays -1 until the routine gets past its co_await.
  int got = -1;
  engine::Routine Run() {
    co_await *task;
    got = task->GetResualt();
  }
};

TEST_F(AsyncTaskRoutine, RoutineGoesOnAtItsNextStep) {
  auto& w = engine::SceneObject::Create("w").AddComponent<Waiter>();
  w.task = std::make_shared<AsyncTask<int>>();
  w.StartRoutine(w.Run());
  engine::Engine::Step(0.02f);
  EXPECT_EQ(w.got, -1);
  // The test steps once more before it reads got, so it does not rely on OnComplete itself to
  // carry the routine on.
  w.task->OnComplete(7);
  engine::Engine::Step(0.02f);
  EXPECT_EQ(w.got, 7);
}

}  // namespace
}  // namespace korvo
