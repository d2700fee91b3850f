/*
 * Checks tasks that are settled by hand through a TaskSource: callbacks, results, errors and
 * awaiting from an engine routine.
 */
#include "core/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

TEST(Task, CompletesOnceAndRunsContinuationsInOrder) {
  TaskSource<int> source;
  Task<int> task = source.GetTask();
  std::vector<std::string> seen;
  task.OnCompleted([&] { seen.push_back("a" + std::to_string(task.Result())); });
  task.OnCompleted([&] { seen.push_back("b"); });
  EXPECT_FALSE(task.IsDone());
  EXPECT_EQ(task.Result(), 0);  // default until done
  source.SetResult(3);
  // The first outcome wins: 4 and the late error are ignored, and the callback has already
  // recorded a3.
  source.SetResult(4);
  source.SetError("late");
  EXPECT_EQ(seen, (std::vector<std::string>{"a3", "b"}));
  EXPECT_FALSE(task.IsFaulted());
  task.OnCompleted([&] { seen.push_back("now"); });  // done: runs at once
  EXPECT_EQ(seen.back(), "now");
}

TEST(Task, ErrorsAndReadyMadeTasks) {
  TaskSource<std::shared_ptr<int>> source;
  // Settled before the task is taken, so the outcome must be kept for tasks obtained later.
  source.SetError("broken");
  Task<std::shared_ptr<int>> task = source.GetTask();
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_EQ(task.Error(), "broken");
  EXPECT_EQ(task.Result(), nullptr);

  EXPECT_TRUE(Task<>::FromResult().IsDone());
  EXPECT_FALSE(Task<>::FromResult().IsFaulted());
  EXPECT_EQ(Task<int>::FromError("x").Error(), "x");
  Task<> empty;
  EXPECT_FALSE(empty.valid());
  EXPECT_FALSE(empty.IsDone());
}

// Routines are started on a component, and this one exists only to run them.
struct Host : engine::Component {};

// The task is taken by value so the suspended coroutine owns its copy. The target of out must
// outlive the routine.
engine::Routine Await(Task<int> task, int* out) {
  co_await task;
  *out = task.Result();
}

TEST(Task, RoutinesAwaitIt) {
  korvo::test::ScopedContext context;
  engine::SceneObject& object = engine::SceneObject::Create("Host");
  auto& host = object.AddComponent<Host>();
  TaskSource<int> source;
  int out = 0;
  host.StartRoutine(Await(source.GetTask(), &out));
  // An unsettled task keeps the routine suspended through this frame; after 9 is set, one more
  // step resumes it.
  engine::Engine::Step(0.02f);
  EXPECT_EQ(out, 0);
  source.SetResult(9);
  engine::Engine::Step(0.02f);
  EXPECT_EQ(out, 9);
}

}  // namespace
}  // namespace korvo
