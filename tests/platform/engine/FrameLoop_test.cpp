/*
 * Pins down what one engine step does and in which order. Hooks, callbacks and routines append
 * words to a shared log, which the tests compare as a whole. Other tests cover scaled time, the
 * order of timers, the end of the run loop and the reset that a new context brings. The timer test
 * installs a manual clock, so there a delay falls due by advancing that clock and not by the
 * step's delta.
 */
#include "platform/engine/FrameServices.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timers.h"
#include "tests/platform/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using engine::Engine;
using engine::SceneObject;

using FrameLoopTest = EngineTest;

class Stepper : public engine::Component {
 protected:
  void OnFirstEnable() override { StartRoutine(Loop()); }
  void OnFrame() override { Log().push_back("frame"); }
  void OnLateFrame() override { Log().push_back("late"); }
  void OnGui() override { Log().push_back("gui"); }
  // Each resume moves to the other wait, so a full frame logs "routine" once and "endOfFrame"
  // once.
  engine::Routine Loop() {
    while (true) {
      co_await engine::NextFrame{};
      Log().push_back("routine");
      co_await engine::EndOfFrame{};
      Log().push_back("endOfFrame");
    }
  }
};

class Late : public engine::Component {
 protected:
  void OnDestroyed() override { Log().push_back("destroyed"); }
};

TEST_F(FrameLoopTest, OneFrameRunsItsStepsInOrder) {
  engine::Subscription service =
      engine::FrameServices::Add("test", [] { Log().push_back("service"); });
  engine::Subscription input =
      Engine::AddHook(engine::FramePhase::Input, "input", [] { Log().push_back("input"); });
  engine::Subscription render =
      Engine::AddHook(engine::FramePhase::Render, "render", [] { Log().push_back("render"); });
  SceneObject::Create("a").AddComponent<Stepper>();
  SceneObject& doomed = SceneObject::Create("b");
  doomed.AddComponent<Late>();
  Engine::Step(0.1f);  // first frame: the routine starts in OnFirstEnable and waits a frame
  Log().clear();
  engine::Post([] { Log().push_back("post"); });
  engine::Destroy(doomed);
  Engine::Step(0.1f);
  // The post queued between frames runs after the routines and before the services. The destroy
  // requested before the step takes effect last, after the end-of-frame routines.
  EXPECT_EQ(Log(), (Lines{"input", "frame", "routine", "post", "service", "late", "render", "gui",
                          "endOfFrame", "destroyed"}));
}

// With a scale of 0.5 a step of 0.2 s counts as 0.1 s of scaled time, while the unscaled values
// keep the full 0.2 s.
TEST_F(FrameLoopTest, TimeAdvancesScaledAndUnscaled) {
  engine::Time::SetTimeScale(0.5f);
  Engine::Step(0.2f);
  EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.1f);
  EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime(), 0.2f);
  EXPECT_FLOAT_EQ(engine::Time::time(), 0.1f);
  EXPECT_FLOAT_EQ(engine::Time::unscaledTime(), 0.2f);
  EXPECT_EQ(engine::Time::frameCount(), 1);
  // A negative scale is clamped to zero, so scaled time can stop but not run backwards.
  engine::Time::SetTimeScale(-3);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
}

TEST_F(FrameLoopTest, TimersRunByDueTimeThenFifoAndLateOnesWait) {
  engine::ManualClock clock(100);
  // Installed before anything is scheduled, because due times are taken from it: a delay of 300 ms
  // set at 100 s is due at 100.3.
  clock.Install();
  engine::Delay(300, [] { Log().push_back("300"); });
  engine::Delay(100, [] { Log().push_back("100a"); });
  engine::Delay(100, [] { Log().push_back("100b"); });
  auto cancelled = engine::Delay(50, [] { Log().push_back("cancelled"); });
  engine::Post([] {
    Log().push_back("post");
    engine::Post([] { Log().push_back("post-from-post"); });  // next frame
  });
  // This timer has the shortest delay, so it would appear in the log ahead of the others if
  // cancelling had no effect. A second cancel finds nothing pending and returns false.
  EXPECT_TRUE(engine::CancelTimer(cancelled));
  EXPECT_FALSE(engine::CancelTimer(cancelled));
  Engine::Step(0.016f);
  EXPECT_EQ(Log(), (Lines{"post"}));
  // The clock now reads 100.2, which passes the two 100 ms delays but not the one due at 100.3.
  clock.Advance(0.2);
  Engine::Step(0.016f);
  // The second post fell due (at 100.0) before the delays (100.1).
  EXPECT_EQ(Log(), (Lines{"post", "post-from-post", "100a", "100b"}));
  clock.Advance(0.1);
  Engine::Step(0.016f);
  EXPECT_EQ(Log().back(), "300");
  EXPECT_EQ(engine::Timers::PendingCount(), 0);
}

// Destroying the object does not cancel the timer. The callback still runs, and its captured
// reference tests false by then.
TEST_F(FrameLoopTest, TimerCallbackChecksLivenessThroughRef) {
  SceneObject& o = SceneObject::Create("a");
  engine::Ref<SceneObject> ref(o);
  engine::Delay(0, [ref] { Log().push_back(ref ? "alive" : "gone"); });
  engine::DestroyImmediate(o);
  Engine::Step(0.016f);
  EXPECT_EQ(Log(), (Lines{"gone"}));
}

struct Quitter : engine::Component {
  int frames = 0;

 protected:
  void OnFrame() override {
    if (++frames == 3) Engine::RequestQuit();
  }
  void OnApplicationQuit() override { Log().push_back("quit"); }
};

// The request comes in the middle of the third frame. That frame is the last one, so the counter
// stops at 3, and the quit hook has run once when Run returns.
TEST_F(FrameLoopTest, RunStopsAfterTheFrameThatRequestedQuit) {
  auto& q = SceneObject::Create("q").AddComponent<Quitter>();
  Engine::Run(0);
  EXPECT_EQ(q.frames, 3);
  EXPECT_EQ(Log(), (Lines{"quit"}));
}

// Leaves a waiting routine, a scheduled timer, a zero time scale and a live object behind, then
// expects none of them after the restart.
TEST_F(FrameLoopTest, ANewContextGivesACleanWorld) {
  SceneObject::Create("a").AddComponent<Stepper>();
  engine::Delay(10, [] { Log().push_back("timer"); });
  engine::Time::SetTimeScale(0);
  Engine::Step(0.1f);
  RestartContext();
  EXPECT_EQ(engine::RoutineScheduler::RunningCount(), 0);
  EXPECT_EQ(engine::Timers::PendingCount(), 0);
  EXPECT_EQ(engine::Time::frameCount(), 0);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  EXPECT_TRUE(engine::FindObjectsOfType<Stepper>(true).empty());
}

}  // namespace
