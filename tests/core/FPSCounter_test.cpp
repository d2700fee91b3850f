#include "core/FPSCounter.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/GlobalFunc.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ImmediateGui.h"
#include "platform/engine/Time.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

class FPSCounterTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    engine::ImmediateGui::Install();
    clock_.Install();
  }
  // One frame that took `seconds` of real time.
  void Frame(double seconds) {
    clock_.Advance(seconds);
    engine::Engine::Step(static_cast<float>(seconds));
  }

  engine::ManualClock clock_{100.0};
};

TEST_F(FPSCounterTest, AveragesTheFrameRatesOfEachInterval) {
  auto& counter = engine::SceneObject::Create("fps").AddComponent<FPSCounter>();
  EXPECT_EQ(counter.fps, 15.0f);
  engine::Engine::Step(0);  // start: samples the clock; no time passed, nothing counted
  EXPECT_EQ(counter.timeleft, 1.0f);
  EXPECT_EQ(counter.frames, 0.0f);

  // 0.5 s at 16 fps, then 0.5 s at 8 fps (binary fractions, so the sums are exact): the average
  // of the per-frame rates is (8 * 16 + 4 * 8) / 12.
  for (int i = 0; i < 8; ++i) Frame(0.0625);
  EXPECT_EQ(counter.fps, 15.0f);  // unchanged until the interval ends
  for (int i = 0; i < 3; ++i) Frame(0.125);
  EXPECT_EQ(counter.fps, 15.0f);
  EXPECT_EQ(counter.frames, 11.0f);
  Frame(0.125);
  EXPECT_FLOAT_EQ(counter.fps, 160.0f / 12);
  EXPECT_EQ(counter.frames, 0.0f);
  EXPECT_EQ(counter.accum, 0.0f);
  EXPECT_EQ(counter.timeleft, 1.0f);

  // A frame with no real time passing adds no infinite rate.
  engine::Engine::Step(0);
  EXPECT_EQ(counter.frames, 0.0f);
  EXPECT_EQ(counter.accum, 0.0f);
}

TEST_F(FPSCounterTest, ShowsItsLabelOnlyInDebug) {
  auto& counter = engine::SceneObject::Create("fps").AddComponent<FPSCounter>();
  GlobalFunc::DEBUG = true;
  engine::Engine::Step(0);
  ASSERT_EQ(engine::ImmediateGui::Drawn().size(), 1u);
  const engine::GuiItem& label = engine::ImmediateGui::Drawn()[0];
  EXPECT_EQ(label.kind, engine::GuiItem::Kind::Label);
  EXPECT_EQ(label.text, "FPS:15");
  EXPECT_EQ(label.rect, engine::Rect(0, 400, 200, 400));
  EXPECT_EQ(label.style.fontSize, 40);
  EXPECT_EQ(label.style.textColor, engine::Color::white());
  EXPECT_FALSE(label.style.background);

  for (int i = 0; i < 70; ++i) Frame(1.0 / 64);
  EXPECT_EQ(engine::ImmediateGui::Drawn()[0].text, "FPS:64");

  GlobalFunc::DEBUG = false;
  Frame(1.0 / 64);
  EXPECT_TRUE(engine::ImmediateGui::Drawn().empty());
  (void)counter;
}

TEST(FPSCounterText, IsTheRateRoundedToAWholeNumber) {
  korvo::test::ScopedContext context;
  FPSCounter counter;
  for (auto [value, text] :
       {std::pair{15.0f, "FPS:15"}, {59.5f, "FPS:60"}, {59.49f, "FPS:59"}, {0.4f, "FPS:0"}}) {
    counter.fps = value;
    EXPECT_EQ(counter.Text(), text) << value;
  }
}

}  // namespace
}  // namespace korvo
