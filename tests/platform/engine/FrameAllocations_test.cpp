// A steady frame allocates nothing: a component's hooks, a frame service, input and render hooks
// and a routine waiting on the next frame, once every queue and snapshot buffer is warm.

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameServices.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/EngineFixture.h"

namespace {

class Busy : public engine::Component {
 public:
  int frames = 0, lates = 0, resumes = 0;

 protected:
  void OnFirstEnable() override { StartRoutine(Loop()); }
  void OnFrame() override { ++frames; }
  void OnLateFrame() override { ++lates; }
  engine::Routine Loop() {
    while (true) {
      co_await engine::NextFrame{};
      ++resumes;
    }
  }
};

using FrameAllocationsTest = korvo::test::EngineTest;

TEST_F(FrameAllocationsTest, SteadyFrameAllocatesNothing) {
  int services = 0, hooks = 0;
  engine::Subscription service = engine::FrameServices::Add("count", [&] { ++services; });
  engine::Subscription input =
      engine::Engine::AddHook(engine::FramePhase::Input, "input", [&] { ++hooks; });
  engine::Subscription render =
      engine::Engine::AddHook(engine::FramePhase::Render, "render", [&] { ++hooks; });
  auto& object = engine::SceneObject::Create("busy");
  Busy& busy = object.AddComponent<Busy>();
  for (int i = 0; i < 5; ++i) engine::Engine::Step(0.016f);  // warm every buffer

  EXPECT_EQ(korvo::test::allocations::During([] {
              for (int i = 0; i < 20; ++i) engine::Engine::Step(0.016f);
            }),
            0);
  EXPECT_EQ(busy.frames, 25);
  EXPECT_EQ(busy.lates, 25);
  EXPECT_GE(busy.resumes, 20);
  EXPECT_EQ(services, 25);
  EXPECT_EQ(hooks, 50);
}

}  // namespace
