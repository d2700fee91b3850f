/*
 * Steps the engine by hand and checks which hooks a component receives, in what order and how
 * often. Probe records the hook names and counts its loops, while a static flag decides whether
 * Init comes before Run. The throttle tests install a manual clock and move it between steps,
 * because the Loop period is measured in real time and not by the step length. The remaining tests
 * cover the registered fields and their defaults.
 */
#include "core/BaseBehaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Document.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/TypeRegistry.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Engine;
using engine::SceneObject;
using korvo::BaseBehaviour;

struct Probe : BaseBehaviour {
  std::vector<std::string> calls;
  int loops = 0;
  void Init() override { calls.push_back("Init"); }
  void Run() override { calls.push_back("Run"); }
  void Loop() override {
    // Consecutive Loop calls leave one entry, so the expected lists hold however many frames ran;
    // the counter keeps the real number.
    if (calls.empty() || calls.back() != "Loop") calls.push_back("Loop");
    ++loops;
  }
  void End() override { calls.push_back("End"); }
};

// Kept outside the component, because the test destroys the component before it reads the result.
std::vector<std::string>* g_endLog = nullptr;
struct EndLogger : BaseBehaviour {
  void End() override { g_endLog->push_back("End"); }
};

class BaseBehaviourTest : public korvo::test::EngineTest {};

TEST_F(BaseBehaviourTest, StartFlagGatesInitOnlyAtCreation) {
  Probe& before = SceneObject::Create("before").AddComponent<Probe>();
  Engine::Step(0.016f);
  BaseBehaviour::GAME_INIT_FLAGE = true;  // too late for `before`
  Probe& after = SceneObject::Create("after").AddComponent<Probe>();
  Engine::Step(0.016f);
  // `before` has been through two steps by now; raising the flag after its first one brings no
  // late Init.
  EXPECT_EQ(before.calls, (std::vector<std::string>{"Run", "Loop"}));
  EXPECT_EQ(after.calls, (std::vector<std::string>{"Init", "Run", "Loop"}));

  std::vector<std::string> ended;
  g_endLog = &ended;
  SceneObject& o = SceneObject::Create("gone");
  o.AddComponent<EndLogger>();
  engine::Destroy(o);
  Engine::Step(0.016f);
  EXPECT_EQ(ended, (std::vector<std::string>{"End"}));
  // The log is a local of this test, so the pointer must not outlast it.
  g_endLog = nullptr;
}

TEST_F(BaseBehaviourTest, CreatedOnInactiveObjectInitsWhenFirstActivated) {
  SceneObject& o = SceneObject::Create("o");
  o.SetActive(false);
  Probe& p = o.AddComponent<Probe>();
  BaseBehaviour::GAME_INIT_FLAGE = true;
  // The flag went up after AddComponent, yet Init is expected, since a component added to an
  // inactive object reads it at the first activation. This SetActive switches the whole object, as
  // activeSelf shows below.
  p.SetActive(true);
  Engine::Step(0.016f);
  EXPECT_EQ(p.calls, (std::vector<std::string>{"Init", "Run", "Loop"}));
  p.SetActive(false);
  EXPECT_FALSE(o.activeSelf());
  Engine::Step(0.016f);
  EXPECT_EQ(p.loops, 1) << "a disabled component gets no Loop";
}

struct ThrottleCase {
  bool frameMode;
  int32_t frequency;
  std::vector<int> loopFrames;  // frames 0..19 that call Loop
};

class ThrottleTest : public BaseBehaviourTest,
                     public ::testing::WithParamInterface<ThrottleCase> {};

// Frame f runs at 10 s plus f times 16.7 ms. With Frequency 250, frame 14 comes after 233.8 ms,
// too early, and frame 15 after 250.5 ms calls Loop; the next would be frame 30, past the end.
TEST_P(ThrottleTest, LoopFollowsRealTimeAt60Fps) {
  const ThrottleCase& c = GetParam();
  engine::ManualClock clock(10.0);  // ten seconds after start-up
  clock.Install();
  Probe& p = SceneObject::Create("p").AddComponent<Probe>();
  p.FrameMode = c.frameMode;
  p.Frequency = c.frequency;
  std::vector<int> frames;
  for (int f = 0; f < 20; ++f) {
    // 16.7 ms frames: six of them are just over 100 ms, clear of float rounding at the edge.
    clock.Set(10.0 + f * 0.0167);
    int before = p.loops;
    Engine::Step(1.0f / 60.0f);
    if (p.loops != before) frames.push_back(f);
  }
  EXPECT_EQ(frames, c.loopFrames);
}

std::vector<int> Every() {
  std::vector<int> v;
  for (int i = 0; i < 20; ++i) v.push_back(i);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThrottleTest,
    ::testing::Values(ThrottleCase{true, 100, Every()},  // frame mode ignores Frequency
                      ThrottleCase{false, 0, Every()},   // no period
                      ThrottleCase{false, -5, Every()},  // negative: no period
                      ThrottleCase{false, 1, Every()},   // shorter than a frame
                      ThrottleCase{false, 100, {0, 6, 12, 18}}, ThrottleCase{false, 250, {0, 15}}));

TEST_F(BaseBehaviourTest, ThrottleMeasuresRealTimeNotGameTime) {
  engine::ManualClock clock(10.0);
  clock.Install();
  engine::Time::SetTimeScale(0);
  Probe& p = SceneObject::Create("p").AddComponent<Probe>();
  p.FrameMode = false;
  p.Frequency = 100;
  Engine::Step(0.016f);
  clock.Advance(0.05);
  Engine::Step(0.016f);
  // This makes 110 ms since the first Loop, over the period of 100; the step at 50 ms was skipped,
  // so two loops result although game time stands still.
  clock.Advance(0.06);
  Engine::Step(0.016f);
  EXPECT_EQ(p.loops, 2);
}

struct Spinner : BaseBehaviour {
  float Speed = 0;
};

TEST_F(BaseBehaviourTest, DerivedTypesInheritTheAuthoredFields) {
  BaseBehaviour::RegisterType();
  engine::TypeRegistry::Register<Spinner>("Spinner").Inherit<BaseBehaviour>().Field(
      "Speed", &Spinner::Speed);
  // The values differ from the defaults true, 1 and 0, so a field that was not applied would show.
  SceneObject* o = engine::Instantiate(engine::Json::parse(R"({"name": "s", "components": [
      {"type": "Spinner", "fields": {"FrameMode": false, "Frequency": 250, "Speed": 3}}]})"));
  ASSERT_NE(o, nullptr);
  auto* s = o->GetComponent<Spinner>();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->FrameMode);
  EXPECT_EQ(s->Frequency, 250);
  EXPECT_EQ(s->Speed, 3.0f);
  EXPECT_NE(engine::TypeRegistry::Find("BaseBehaviour"), nullptr);
}

TEST_F(BaseBehaviourTest, FreshComponentDefaults) {
  BaseBehaviour b;
  EXPECT_TRUE(b.FrameMode);
  EXPECT_EQ(b.Frequency, 1);
}

}  // namespace
