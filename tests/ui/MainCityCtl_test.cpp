// The city panel pans and zooms within the screen, driven by injected touches, wheel and drags.
#include "ui/MainCityCtl.h"

#include <gtest/gtest.h>

#include "platform/engine/Document.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Input;
using engine::TouchPhase;
using engine::Vector2;
using korvo::MainCityCtl;

// A 2000 x 1000 panel on a 1000 x 500 screen: it covers the screen down to scale 0.5.
class MainCityTest : public korvo::test::EngineTest {
 protected:
  // Each test gets a fresh panel from here, with no scale or position carried over. MaxScale is 2,
  // so the limits in force are 0.5 (screen just covered) and 2, unless a test changes them.
  void SetUp() override {
    ui::Canvas::SetScreenSize({1000, 500});
    // With no threshold the pan equals the full pointer travel, which lets the drag test expect
    // exact offsets.
    ui::EventSystem::SetDragThreshold(0);
    panel = &engine::SceneObject::Create("city");
    auto& rect = panel->AddComponent<ui::RectTransform>();
    rect.SetSizeDelta({2000, 1000});
    ctl = &panel->AddComponent<MainCityCtl>();
    ctl->MaxScale = 2;
  }

  float scale() const { return panel->GetTransform().localScale().x; }
  Vector2 pos() const { return ctl->rectTransform->anchoredPosition; }
  // Writes the transform directly, so the controller's zoom limits do not apply to the value set.
  void SetScale(float s) { panel->GetTransform().SetLocalScale({s, s, s}); }
  // One notch changes the scale by 0.2. The axis must be set before the step, because the
  // controller reads it during that frame.
  void Wheel(float a) {
    Input::SetAxis(Input::kScrollWheelAxis, a);
    engine::Engine::Step(0.016f);
  }
  void Drag(Vector2 from, Vector2 to) {
    ui::EventSystem::PointerDown(*panel, from);
    ui::EventSystem::PointerMove(panel, from);  // the drag begins where the threshold is crossed
    ui::EventSystem::PointerMove(panel, to);
    ui::EventSystem::PointerUp(panel, to);
  }

  engine::SceneObject* panel = nullptr;
  MainCityCtl* ctl = nullptr;
};

TEST_F(MainCityTest, CheckRectKeepsTheScreenCovered) {
  struct Case {
    float scale;
    Vector2 in, want;
  };
  // The allowed offset is half the overhang on each axis: (2000 * scale - 1000) / 2 by (1000 *
  // scale - 500) / 2. Scale 1 gives 500 x 250 and scale 2 gives 1500 x 750; at 0.25 the result is
  // negative and counts as 0.
  const Case cases[] = {
      {1, {0, 0}, {0, 0}},
      {1, {800, -300}, {500, -250}},  // both edges pulled in: stop at the edge
      {1, {-499, 249}, {-499, 249}},  // inside stays
      {0.5f, {30, -30}, {0, 0}},      // exactly screen-sized: cannot move
      {0.25f, {100, 100}, {0, 0}},    // smaller than the screen: centred
      {2, {-2000, 0}, {-1500, 0}},
  };
  for (const Case& c : cases) {
    const Vector2 got = ctl->checkRect(c.scale, c.in);
    EXPECT_FLOAT_EQ(got.x, c.want.x) << c.scale << " " << c.in.x;
    EXPECT_FLOAT_EQ(got.y, c.want.y) << c.scale << " " << c.in.y;
  }
}

// The two limits act differently: a step past the maximum is cut to it, while a step below
// covering size is dropped and the scale keeps its old value.
TEST_F(MainCityTest, WheelZoomStopsAtTheLimits) {
  ctl->MaxScale = 1;
  Wheel(1);  // at the maximum already
  EXPECT_FLOAT_EQ(scale(), 1);
  SetScale(0.9f);
  Wheel(1);  // +0.2 stops at 1
  EXPECT_FLOAT_EQ(scale(), 1);
  SetScale(0.6f);
  Wheel(-1);  // 0.4 would uncover the screen: refused whole
  EXPECT_FLOAT_EQ(scale(), 0.6f);
  SetScale(0.7f);
  // The result lands right on the limit, so a change in how the step is computed could round it
  // just under 0.5 and have it refused, leaving 0.7.
  Wheel(-1);  // exactly covering is allowed
  EXPECT_FLOAT_EQ(scale(), 0.5f);
  engine::Engine::Step(0.016f);  // the axis lasts one frame
  EXPECT_FLOAT_EQ(scale(), 0.5f);
}

TEST_F(MainCityTest, ZoomingOutPullsThePanelBackOverTheScreen) {
  ctl->rectTransform->SetAnchoredPosition({500, 250});  // at the corner at scale 1
  SetScale(1);
  // The panel is now 1600 wide. Left at x = 500, its left edge would sit at -300 while the screen
  // starts at -500, baring a strip of 200.
  Wheel(-1);  // 0.8: half-spans 300 x 150
  EXPECT_FLOAT_EQ(pos().x, 300);
  EXPECT_FLOAT_EQ(pos().y, 150);
}

TEST_F(MainCityTest, PinchScalesByDistanceFromItsStartAndHoldsWhenStill) {
  Input::SetTouches(
      {{0, {400, 250}, {}, TouchPhase::Stationary}, {1, {500, 250}, {}, TouchPhase::Began}});
  engine::Engine::Step(0.016f);  // stores the start; no zoom yet
  EXPECT_FLOAT_EQ(scale(), 1);
  Input::SetTouches(
      {{0, {375, 250}, {}, TouchPhase::Moved}, {1, {525, 250}, {}, TouchPhase::Moved}});
  // The fingers went from 100 to 150 apart, so the scale is 1 * 150 / 100.
  engine::Engine::Step(0.016f);
  EXPECT_FLOAT_EQ(scale(), 1.5f);
  // Guards against applying the ratio to the current scale on each frame, which would multiply by
  // 1.5 again and run up to MaxScale.
  for (int i = 0; i < 30; ++i) engine::Engine::Step(0.016f);  // fingers still
  EXPECT_FLOAT_EQ(scale(), 1.5f);
  Input::SetTouches(
      {{0, {300, 250}, {}, TouchPhase::Moved}, {1, {600, 250}, {}, TouchPhase::Moved}});
  engine::Engine::Step(0.016f);  // 3x the start: stops at MaxScale
  EXPECT_FLOAT_EQ(scale(), 2);
  Input::SetTouches(
      {{0, {440, 250}, {}, TouchPhase::Moved}, {1, {460, 250}, {}, TouchPhase::Moved}});
  engine::Engine::Step(0.016f);  // 0.2x: would uncover, refused
  EXPECT_FLOAT_EQ(scale(), 2);
}

TEST_F(MainCityTest, OneFingerDragPansWithinTheEdgesAndTwoFingersDoNot) {
  Drag({100, 100}, {300, 50});
  EXPECT_FLOAT_EQ(pos().x, 200);
  EXPECT_FLOAT_EQ(pos().y, -50);
  // Pans add up: 200 + 800 and -50 + 800 ask for (1000, 750), which is cut to the corner.
  Drag({100, 100}, {900, 900});
  EXPECT_FLOAT_EQ(pos().x, 500);
  EXPECT_FLOAT_EQ(pos().y, 250);
  Input::SetTouches(
      {{0, {100, 100}, {}, TouchPhase::Moved}, {1, {200, 100}, {}, TouchPhase::Moved}});
  engine::Engine::Step(0.016f);
  // If this drag counted, it would move the panel by (-400, -200) to (100, 50), well inside the
  // edges, so an unchanged position shows it was ignored.
  Drag({500, 300}, {100, 100});
  EXPECT_FLOAT_EQ(pos().x, 500);
  EXPECT_FLOAT_EQ(pos().y, 250);
}

TEST_F(MainCityTest, TheOverlayFollowsThePanelScaleAndHidesWhenLarge) {
  auto& topObject = engine::SceneObject::Create("top");
  topObject.AddComponent<ui::RectTransform>();
  auto& image = topObject.AddComponent<ui::Image>();
  topObject.SetActive(false);  // fields set before creation, as a template would
  auto& top = topObject.AddComponent<korvo::MainCityTop>();
  top.MainCityBg = ctl;
  topObject.SetActive(true);
  struct Case {
    float bg, want;
    bool shown;
  };
  // The overlay's scale is twice the panel's. The last case comes after the hidden one to show
  // that the image is switched on again.
  for (const Case& c :
       {Case{0.5f, 1, true}, Case{1, 2, true}, Case{1.25f, 2.5f, false}, Case{0.75f, 1.5f, true}}) {
    SetScale(c.bg);
    engine::Engine::Step(0.016f);
    EXPECT_FLOAT_EQ(topObject.GetTransform().localScale().x, c.want) << c.bg;
    // Only the image is disabled; the object keeps following the scale, as the 2.5 expected while
    // hidden shows.
    EXPECT_EQ(image.enabled(), c.shown) << c.bg;
  }
  EXPECT_TRUE(top.m_mainRect);
}

}  // namespace

namespace {

TEST_F(MainCityTest, TemplatesCarryThePanelAndItsOverlayWithTheirFields) {
  auto tmpl = engine::Template::Parse(R"({"name":"City","components":[
      {"type":"RectTransform","fields":{"sizeDelta":[3000,1500]}},
      {"type":"MainCityCtl","fields":{"MaxScale":1.5}}],
    "children":[{"name":"Top","components":[
      {"type":"MainCityTop","fields":{"MainCityBg":{"path":"","component":"MainCityCtl"},
                                      "DefScale":0.25,"SizeScale":2}}]}]})");
  ASSERT_TRUE(tmpl);
  engine::SceneObject* city = engine::Instantiate(tmpl.value());
  ASSERT_NE(city, nullptr);
  auto* panelCtl = city->GetComponent<MainCityCtl>();
  ASSERT_NE(panelCtl, nullptr);
  EXPECT_FLOAT_EQ(panelCtl->MaxScale, 1.5f);
  auto* top = city->GetComponentInChildren<korvo::MainCityTop>();
  ASSERT_NE(top, nullptr);
  // The fixture's own panel is in the scene too, so this also proves that the reference resolves
  // to the controller of this instance.
  EXPECT_EQ(top->MainCityBg.Get(), panelCtl);
  EXPECT_FLOAT_EQ(top->DefScale, 0.25f);
  EXPECT_FLOAT_EQ(top->SizeScale, 2);
}

}  // namespace
