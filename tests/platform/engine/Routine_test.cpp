/*
 * Drives coroutine routines frame by frame and checks when they resume, stop, nest and fail.
 * StartRoutine runs a body at once up to its first suspension, and each Engine::Step after that
 * may resume it, so the expected values depend on the exact number of steps between checks.
 * Routines report through counters, stage numbers or string lists, mostly locals of the test
 * passed by pointer, and those must outlive the last resume.
 */
#include "platform/engine/Routine.h"
#include "platform/engine/Console.h"
#include "platform/engine/Time.h"
#include "tests/platform/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using engine::Engine;
using engine::NextFrame;
using engine::Routine;
using engine::SceneObject;

using RoutineTest = EngineTest;

struct Host : engine::Component {};

Host& MakeHost() {
  return SceneObject::Create("host").AddComponent<Host>();
}

// Has no end of its own, so only a stop, a disable or the host's destruction finishes it. The
// count is one for the start plus one for each resumed frame.
Routine Counter(int* n) {
  while (true) {
    ++*n;
    co_await NextFrame{};
  }
}

TEST_F(RoutineTest, RunsAtOnceToFirstSuspensionThenOncePerFrame) {
  Host& h = MakeHost();
  int n = 0;
  auto handle = h.StartRoutine(Counter(&n));
  EXPECT_EQ(n, 1);
  Engine::Step(0.1f);
  Engine::Step(0.1f);
  EXPECT_EQ(n, 3);
  h.StopRoutine(handle);
  EXPECT_FALSE(h.IsRoutineRunning(handle));
  Engine::Step(0.1f);
  EXPECT_EQ(n, 3);
}

Routine Waits(std::vector<std::string>* out) {
  co_await engine::WaitSeconds{1.0f};
  out->push_back("scaled");
}
Routine WaitsReal(std::vector<std::string>* out) {
  co_await engine::WaitRealtime{1.0f};
  out->push_back("real");
}

TEST_F(RoutineTest, ScaledWaitFreezesAtTimeScaleZeroRealtimeWaitDoesNot) {
  engine::ManualClock clock(5);
  clock.Install();
  Host& h = MakeHost();
  std::vector<std::string> out;
  h.StartRoutine(Waits(&out));
  h.StartRoutine(WaitsReal(&out));
  engine::Time::SetTimeScale(0);
  // Twelve advances of 0.1 make 1.2 s on the clock, enough for the realtime wait of 1 s, while a
  // scale of zero adds nothing to game time.
  for (int i = 0; i < 12; ++i) {
    clock.Advance(0.1);
    Engine::Step(0.1f);
  }
  EXPECT_EQ(out, (Lines{"real"}));
  engine::Time::SetTimeScale(1);
  // The clock is not advanced here, so the scaled wait has to finish on the step argument alone.
  for (int i = 0; i < 9; ++i) Engine::Step(0.1f);
  EXPECT_EQ(out, (Lines{"real"})) << "0.9 s of game time is not enough";
  Engine::Step(0.1f);
  EXPECT_EQ(out, (Lines{"real", "scaled"}));
}

Routine Inner(std::vector<std::string>* out) {
  out->push_back("inner start");
  // Suspending before the throw makes the exception surface in a later Step instead of inside
  // StartRoutine.
  co_await NextFrame{};
  throw std::runtime_error("inner failed");
}
Routine Middle(std::vector<std::string>* out) {
  co_await Inner(out);
  out->push_back("middle after inner");  // never reached
}
Routine Outer(std::vector<std::string>* out) {
  out->push_back("outer start");
  co_await Middle(out);
  out->push_back("outer after middle");  // never reached
}

TEST_F(RoutineTest, NestedExceptionEndsWholeChainAndIsLoggedOnce) {
  engine::ConsoleCapture capture;
  Host& h = MakeHost();
  std::vector<std::string> out;
  auto handle = h.StartRoutine(Outer(&out));
  EXPECT_EQ(out, (Lines{"outer start", "inner start"}));
  EXPECT_TRUE(h.IsRoutineRunning(handle));
  // The first step makes Inner throw through Middle and Outer; the second would expose any level
  // that was still scheduled.
  Engine::Step(0.1f);
  Engine::Step(0.1f);
  EXPECT_EQ(out, (Lines{"outer start", "inner start"}));
  EXPECT_FALSE(h.IsRoutineRunning(handle));
  auto lines = capture.Lines(engine::LogLevel::Exception);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("inner failed"), std::string::npos);
}

Routine Catching(std::vector<std::string>* out) {
  try {
    co_await Inner(out);
  } catch (const std::exception& e) {
    out->push_back(std::string("caught ") + e.what());
  }
  // A further suspension after the catch shows the routine is still scheduled: the first step
  // catches, the second pushes "done".
  co_await NextFrame{};
  out->push_back("done");
}

TEST_F(RoutineTest, NestedExceptionCanBeCaughtByTheAwaiter) {
  engine::ConsoleCapture capture;
  Host& h = MakeHost();
  std::vector<std::string> out;
  h.StartRoutine(Catching(&out));
  Engine::Step(0.1f);
  Engine::Step(0.1f);
  EXPECT_EQ(out, (Lines{"inner start", "caught inner failed", "done"}));
  EXPECT_TRUE(capture.Lines(engine::LogLevel::Exception).empty());
}

struct SelfStopper : engine::Component {
  std::vector<std::string> out;
  Routine Run() {
    out.push_back("a");
    co_await NextFrame{};
    // Called from the running body, this cannot cut the body short; it takes effect when the body
    // next suspends.
    StopAllRoutines();
    out.push_back("b");  // runs on to the next suspension
    co_await NextFrame{};
    out.push_back("c");
  }
};

TEST_F(RoutineTest, StopAllRoutinesFromInsideStopsAtNextSuspension) {
  auto& s = SceneObject::Create("s").AddComponent<SelfStopper>();
  int n = 0;
  // Run is started before Counter and so resumes first, which stops Counter while n still holds
  // the 1 from its start.
  s.StartRoutine(s.Run());
  s.StartRoutine(Counter(&n));
  for (int i = 0; i < 3; ++i) Engine::Step(0.1f);
  EXPECT_EQ(s.out, (Lines{"a", "b"}));
  EXPECT_EQ(n, 1) << "the sibling routine was stopped too (before its first resume)";
  EXPECT_EQ(engine::RoutineScheduler::RunningCount(), 0);
}

TEST_F(RoutineTest, DisableOrDestroyStopsRoutinesAndInactiveRefusesNewOnes) {
  engine::ConsoleCapture capture;
  Host& h = MakeHost();
  int a = 0, b = 0;
  h.StartRoutine(Counter(&a));
  h.SetEnabled(false);
  Engine::Step(0.1f);
  EXPECT_EQ(a, 1);
  // A refused routine never enters its body, so b stays 0, and the handle returned tests false.
  EXPECT_FALSE(h.StartRoutine(Counter(&b)));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(capture.Lines(engine::LogLevel::Error).size(), 1u);
  h.SetEnabled(true);
  h.StartRoutine(Counter(&b));
  // Destroys the component along with its object, so h must not be used after this line.
  engine::DestroyImmediate(h.Object());
  Engine::Step(0.1f);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(engine::RoutineScheduler::RunningCount(), 0);
}

// Has no engine base type: a const IsDone() is all that a routine needs in order to await it.
struct FakeOperation {
  bool done = false;
  bool IsDone() const { return done; }
};

// The shared pointer is taken by value so the coroutine frame keeps the operation alive across
// suspensions; plain is borrowed and must outlive the routine.
Routine AwaitOp(std::shared_ptr<FakeOperation> op, FakeOperation* plain, int* stage) {
  co_await op;
  *stage = 1;
  co_await *plain;
  *stage = 2;
  // plain->done is still true on arrival, so the predicate fails at first and stage stays 2 until
  // the test clears the flag.
  co_await engine::WaitUntil{[plain] { return !plain->done; }};
  *stage = 3;
}

TEST_F(RoutineTest, CompletionObjectsAndPredicatesAreAwaitable) {
  Host& h = MakeHost();
  auto op = std::make_shared<FakeOperation>();
  FakeOperation plain;
  int stage = 0;
  h.StartRoutine(AwaitOp(op, &plain, &stage));
  Engine::Step(0.1f);
  EXPECT_EQ(stage, 0);
  op->done = true;
  Engine::Step(0.1f);
  EXPECT_EQ(stage, 1);
  plain.done = true;
  Engine::Step(0.1f);
  EXPECT_EQ(stage, 2);
  plain.done = false;
  Engine::Step(0.1f);
  EXPECT_EQ(stage, 3);
}

Routine Child(int* n) {
  ++*n;
  co_return;
}
Routine Parent(int* n) {
  co_await Child(n);  // completes without suspending: parent continues at once
  co_await Child(n);
  ++*n;
}

TEST_F(RoutineTest, NestedRoutineThatDoesNotSuspendContinuesAtOnce) {
  Host& h = MakeHost();
  int n = 0;
  // The whole chain finishes inside this call: two children and the parent's own increment give 3,
  // and the handle already refers to an ended routine.
  auto handle = h.StartRoutine(Parent(&n));
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(h.IsRoutineRunning(handle));
}

}  // namespace
