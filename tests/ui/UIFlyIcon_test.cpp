// Flying reward icons driven by stepped frames: counts, the phases' durations, arrivals, the
// end callback with overlapping flights, stopping, a paused game, and a frame drawn mid-flight.
#include "ui/UIFlyIcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/AnimationCurve.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Image.h"
#include "tests/support/UiFixture.h"

namespace {

using engine::SceneObject;
using engine::Vector3;
using korvo::UIFlyIcon;

constexpr float kDt = 0.05f;

TEST(AnimationCurve, HermiteBetweenKeysAndHeldAtTheEnds) {
  const engine::AnimationCurve line = engine::AnimationCurve::Linear(0, 0, 2, 4);
  EXPECT_FLOAT_EQ(line.Evaluate(1), 2);
  EXPECT_FLOAT_EQ(line.Evaluate(-1), 0);
  EXPECT_FLOAT_EQ(line.Evaluate(3), 4);
  const engine::AnimationCurve ease = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  EXPECT_LT(ease.Evaluate(0.1f), 0.1f);  // slow start
  EXPECT_FLOAT_EQ(engine::AnimationCurve().Evaluate(0.3f), 0);
  engine::AnimationCurve unsorted({{1, 10, 0, 0}, {0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(unsorted.Evaluate(0), 0);
  EXPECT_FLOAT_EQ(unsorted.Evaluate(1), 10);
}

class UIFlyIconTest : public korvo::test::UiFixture {
 protected:
  void SetUp() override {
    ui::RegisterTypes();
    SceneObject& config = SceneObject::Create("config");
    config.AddComponent<korvo::UIGlobalConfig>().FlyIconCurve =
        engine::AnimationCurve::Linear(0, 0, 1, 1);
    canvas_ = &MakeCanvas();
    SceneObject& host = MakeRect(*canvas_, "fly", {0, 0}, {10, 10});
    fly_ = &host.AddComponent<UIFlyIcon>();
    auto& icon = MakeRect(host, "icon", {0, 0}, {12, 12}).AddComponent<ui::Image>();
    icon.SetColor({1, 0.8f, 0, 1});
    fly_->prefab = icon;
    Step();  // first enable: the template hides
  }
  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::Engine::Step(kDt);
  }
  // The flight's parent node's icons (children).
  int IconsOf(size_t flight) const { return fly_->m_parentOfCurrencys.at(flight)->childCount(); }
  void Start(int count) {
    fly_->BoombToCollectCurrency(
        count, {100, 100, 0}, {300, 400, 0}, [this](engine::Transform&) { ++pops_; },
        [this](UIFlyIcon&) { ++ends_; });
  }

  SceneObject* canvas_ = nullptr;
  UIFlyIcon* fly_ = nullptr;
  int pops_ = 0, ends_ = 0;
};

TEST_F(UIFlyIconTest, CountsAreClampedAndTheTemplateHides) {
  EXPECT_FALSE(fly_->prefab->Object().activeSelf());
  EXPECT_FALSE(fly_->prefab->raycastTarget);
  struct Case {
    int asked, made;
  } cases[] = {{0, 1}, {-3, 1}, {7, 7}, {80, 50}};
  for (const Case& c : cases) {
    Start(c.asked);
    EXPECT_EQ(IconsOf(fly_->m_parentOfCurrencys.size() - 1), c.made) << c.asked;
  }
  EXPECT_TRUE(fly_->isPlaying());
  fly_->StopAll();
}

// Ten icons: a 0.5 s burst, a 0.2 s pause, then 0.8 + 9 x 0.1 = 1.7 s of flight; icon i
// arrives (and pops) at 0.8 + i / 10 s of it; the end callback once, after the last.
TEST_F(UIFlyIconTest, PhasesTakeTheirTimeAndIconsArriveOneAfterAnother) {
  Start(10);
  ASSERT_EQ(fly_->m_parentOfCurrencys.size(), 1u);
  engine::Transform& node = *fly_->m_parentOfCurrencys[0];
  EXPECT_EQ(node.Object().name(), "parentOfCurrency");
  EXPECT_EQ(node.position(), (Vector3{100, 100, 0}));
  Step(9);  // 0.5 s of burst, counting the first step at the start
  // Burst: every icon within range / 10 = 5 of the start.
  for (int i = 0; i < node.childCount(); ++i)
    EXPECT_LE(Vector3::Distance(node.GetChild(i)->position(), {100, 100, 0}), 5.01f);
  Step(5);  // the pause
  EXPECT_EQ(pops_, 0);
  Step(16);  // 0.8 s of flight: the first icon is there
  EXPECT_EQ(pops_, 1);
  Step(10);  // 0.5 s more: icons 1..5 arrive
  EXPECT_EQ(pops_, 6);
  EXPECT_EQ(ends_, 0);
  Step(9);
  EXPECT_EQ(pops_, 10);
  Step(2);
  EXPECT_EQ(ends_, 1);
  EXPECT_FALSE(fly_->isPlaying());
  EXPECT_TRUE(fly_->m_parentOfCurrencys.empty());
  Step();
  EXPECT_EQ(fly_->GetTransform().childCount(), 1) << "the node went, the template stays";
}

// An empty item list still takes the burst and the pause, pops nothing and ends.
TEST_F(UIFlyIconTest, AnEmptyItemListStillEnds) {
  EXPECT_TRUE(fly_->FlyItems(
      {0, 0, 0}, {1, 1, 0}, {}, [this](engine::Transform&) { ++pops_; },
      [this](UIFlyIcon&) { ++ends_; }, 1));
  Step(16);
  EXPECT_EQ(pops_, 0);
  EXPECT_EQ(ends_, 1);
}

// Given objects are scaled and flown; one that starts at the target arrives on the first fly
// step, one that only lines up with it on x and z does not.
TEST_F(UIFlyIconTest, ArrivalNeedsThePointNotJustItsGroundPosition) {
  fly_->range = 0;  // no burst spread
  std::vector<engine::Ref<SceneObject>> items;
  items.emplace_back(MakeRect(*canvas_, "a", {0, 0}, {5, 5}));
  fly_->FlyItems(
      {300, 400, 0}, {300, 400, 0}, items, [this](engine::Transform&) { ++pops_; }, nullptr, 2);
  EXPECT_EQ(items[0]->GetTransform().localScale(), (Vector3{2, 2, 2}));
  Step(10 + 4 + 1);
  EXPECT_EQ(pops_, 1);
  fly_->StopAll();

  std::vector<engine::Ref<SceneObject>> below;
  below.emplace_back(MakeRect(*canvas_, "b", {0, 0}, {5, 5}));
  pops_ = 0;
  fly_->FlyItems(
      {300, 0, 0}, {300, 400, 0}, below, [this](engine::Transform&) { ++pops_; }, nullptr, 1);
  Step(10 + 4 + 1);
  EXPECT_EQ(pops_, 0) << "straight below the target is not there yet";
  Step(20);
  EXPECT_EQ(pops_, 1);
}

// Two overlapping flights end with one end callback, the last one given, when the later one
// ends; disabling mid-flight ends everything without any callback.
TEST_F(UIFlyIconTest, OverlappingFlightsShareTheCallbacksAndStopCallsNothing) {
  std::vector<std::string> ended;
  fly_->BoombToCollectCurrency(1, {0, 0, 0}, {10, 10, 0}, nullptr,
                               [&](UIFlyIcon&) { ended.push_back("first"); });
  Step(10);
  fly_->BoombToCollectCurrency(1, {0, 0, 0}, {10, 10, 0}, nullptr,
                               [&](UIFlyIcon&) { ended.push_back("second"); });
  Step(40);
  EXPECT_EQ(ended, (std::vector<std::string>{"second"}));

  Start(5);
  Step(12);
  fly_->SetEnabled(false);
  EXPECT_FALSE(fly_->isPlaying());
  EXPECT_TRUE(fly_->m_parentOfCurrencys.empty());
  fly_->SetEnabled(true);
  Step(60);
  EXPECT_EQ(pops_, 0);
  EXPECT_EQ(ends_, 0);
}

// With the game paused the burst still plays but the pause before the flight never ends.
TEST_F(UIFlyIconTest, APausedGameHoldsThePauseOnly) {
  engine::Time::SetTimeScale(0);
  Start(3);
  engine::Transform& node = *fly_->m_parentOfCurrencys[0];
  Step(12);
  const Vector3 burst = node.GetChild(0)->position();
  EXPECT_LE(Vector3::Distance(burst, {100, 100, 0}), 5.01f);
  Step(60);
  EXPECT_EQ(node.GetChild(0)->position(), burst);
  EXPECT_EQ(pops_, 0);
  engine::Time::SetTimeScale(1);
  Step(60);
  EXPECT_EQ(pops_, 3);
  EXPECT_EQ(ends_, 1);
}

// Without the shared curve nothing starts.
TEST_F(UIFlyIconTest, NoFlightWithoutTheGlobalConfig) {
  engine::DestroyImmediate(*korvo::UIGlobalConfig::Instance());
  EXPECT_FALSE(fly_->FlyItems({0, 0, 0}, {1, 1, 0}, {}, nullptr, nullptr, 1));
  Start(3);
  EXPECT_FALSE(fly_->isPlaying());
}

// Icons drawn mid-flight: yellow squares spread between the start and the target.
TEST_F(UIFlyIconTest, IconsAreDrawnMidFlight) {
  StartDrawing(240, 240);
  fly_->BoombToCollectCurrency(8, {40, 40, 0}, {200, 200, 0}, nullptr, nullptr);
  Step(10 + 4 + 10);  // half a second into the flight
  render::Image img = Frame("fly-icons.png");
  auto yellow = [](engine::Color32 c) { return c.r > 200 && c.g > 150 && c.b < 60; };
  render::PixelBounds ink = img.BoundsWhere(yellow);
  ASSERT_FALSE(ink.empty());
  EXPECT_GT(ink.count, 4 * 12 * 12) << "several icons";
  EXPECT_GT(ink.width(), 40) << "spread along the way";
  EXPECT_GT(ink.xMin, 25);
  EXPECT_LT(ink.xMax, 215);
}

}  // namespace
