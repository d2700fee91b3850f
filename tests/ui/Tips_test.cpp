// Tips: the popup made from the package's template through the asset system, its width rules
// with the real font, placement above or below the button and at the screen edges, drawn; and
// closing on the next press.
#include "ui/Tips.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/AssetLoadHandleCtrl.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Registration.h"
#include "tests/core/ResourceFixture.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
using korvo::UIButtonTips;
using korvo::UIShowTips;

std::string ReadSource(const std::string& rest) {
  std::ifstream in(std::filesystem::path(KORVO_SOURCE_DIR) / "content/package" / rest);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A package "Main" in editor simulation over a content folder holding the package's own tip
// template, driven by the stepped engine.
class TipsTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    clock_.Install();
    content_ = dir_.path() / (missingTemplate_ ? "content-without-tips" : "content");
    const std::string loc =
        std::string(korvo::GameResource::kResRoot) + "Prefab/UI/_Common/UIShowTips.template";
    const std::string tmpl = ReadSource(loc);
    ASSERT_FALSE(tmpl.empty());
    if (!missingTemplate_) assets::test::WriteFile(content_ / loc, tmpl);
    assets::test::WriteFile(content_ / korvo::test::Loc("Other/keep.txt"), "x");
    assets::AssetSystem::Initialize();
    package_ = assets::AssetSystem::CreatePackage("Main");
    auto init = package_->InitializeAsync(assets::EditorSimulateParameters{content_});
    init->WaitForAsyncComplete();
    ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
    assets::AssetSystem::SetDefaultPackage(package_);
    ui::RegisterTypes();
    UIShowTips::RegisterType();
    UIButtonTips::RegisterType();
  }

  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::Engine::Step(0.02f);
  }
  int32_t Refs(const std::string& rest) const { return package_->RefCount(korvo::test::Loc(rest)); }

  assets::test::TempDir dir_;
  std::filesystem::path content_;
  assets::Package* package_ = nullptr;
  engine::ManualClock clock_{100.0};
  bool missingTemplate_ = false;

  // A 1080-wide reference canvas named "Canvas" on a screen of `width` x `height` pixels.
  SceneObject& Screen(int width, int height, bool draw = false) {
    engine::Screen::SetSize(width, height);
    if (draw) {
      render::Renderer& r = render::Renderer::Current();
      if (!r.available()) ADD_FAILURE() << r.unavailableReason();
      r.SetScreenSize(width, height);
      SceneObject::Create("camera").AddComponent<render::Camera>().backgroundColor = {0.1f, 0.1f,
                                                                                      0.1f, 1};
    }
    SceneObject& canvas = SceneObject::Create("Canvas");
    canvas.AddComponent<ui::RectTransform>();
    canvas.AddComponent<ui::Canvas>();
    auto& scaler = canvas.AddComponent<ui::CanvasScaler>();
    scaler.uiScaleMode = ui::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1080, 1920};
    return canvas;
  }
  // A button with a tip, its rect's centre at `at` (reference units from the bottom-left).
  UIButtonTips& Button(SceneObject& canvas, Vector2 at, Vector2 size, const std::string& text,
                       int width = 0) {
    SceneObject& o = SceneObject::Create("button", canvas.GetTransform());
    auto& rt = o.AddComponent<ui::RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.sizeDelta = size;
    rt.anchoredPosition = at;
    rt.Apply();
    o.AddComponent<ui::Image>().SetColor({0.3f, 0.5f, 0.9f, 1});
    o.AddComponent<ui::Button>();
    auto& tips = o.AddComponent<UIButtonTips>();
    tips.m_text = text;
    tips.m_width = width;
    return tips;
  }
  // Frames so the canvas places itself at the screen's size and factor.
  static void Settle() { Step(2); }
  static ui::RectTransform& PopupRect() {
    return *UIShowTips::Instance()->GetComponent<ui::RectTransform>();
  }
  static float TextWidth() {
    return UIShowTips::Instance()->m_Text->GetComponent<ui::RectTransform>()->rect().width;
  }
};

// The popup comes from the package's template once, under "Canvas", holding its template's
// handle, hidden until shown; destroyed, it is made anew.
TEST_F(TipsTest, PopupIsMadeFromTheTemplateOnFirstUse) {
  SceneObject& canvas = Screen(1080, 1920);
  engine::ConsoleCapture log;
  UIShowTips* tips = UIShowTips::Instance();
  ASSERT_NE(tips, nullptr) << (log.Lines().empty() ? "" : log.Lines().back());
  EXPECT_EQ(UIShowTips::Instance(), tips);
  EXPECT_EQ(tips->Object().Parent(), &canvas);
  EXPECT_FALSE(tips->Object().activeSelf());
  ASSERT_TRUE(tips->m_Text);
  auto* ctrl = tips->GetComponent<korvo::AssetLoadHandleCtrl>();
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->GetPath(), UIShowTips::kTemplate);
  EXPECT_EQ(Refs("Prefab/UI/_Common/UIShowTips.template"), 1);

  engine::DestroyImmediate(tips->Object());
  EXPECT_EQ(Refs("Prefab/UI/_Common/UIShowTips.template"), 0);
  UIShowTips* again = UIShowTips::Instance();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Refs("Prefab/UI/_Common/UIShowTips.template"), 1);
}

// Without the template nothing is shown and the click logs the missing popup.
TEST_F(TipsTest, AMissingTemplateLogsAndShowsNothing) {
  RestartContext();
  missingTemplate_ = true;
  SetUp();
  SceneObject& canvas = Screen(1080, 1920);
  UIButtonTips& b = Button(canvas, {540, 960}, {100, 50}, "hi");
  engine::ConsoleCapture log;
  b.onClick();
  EXPECT_TRUE(log.Contains("ui show tips instance is null!"));
  EXPECT_EQ(Refs("Prefab/UI/_Common/UIShowTips.template"), -1) << "the failed handle went back";
}

// m_width 0 fits the text up to 800 wide, -1 without a limit, above 0 exactly that width; a
// short text keeps its own width; "\\n" breaks the line.
TEST_F(TipsTest, WidthRulesFitCapOrFixTheText) {
  SceneObject& canvas = Screen(1080, 1920);
  const std::string longText(60, 'W');
  struct Case {
    const char* what;
    std::string text;
    int width;
    float min, max;  // of the text's width
  } cases[] = {
      {"short fits", "Hi", 0, 20, 120},
      {"long capped", longText, 0, 800, 800},
      {"long unlimited", longText, -1, 1200, 4000},
      {"fixed", "Hi", 300, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIButtonTips& b = Button(canvas, {540, 900}, {100, 50}, c.text, c.width);
    Settle();
    b.onClick();
    EXPECT_GE(TextWidth(), c.min);
    EXPECT_LE(TextWidth(), c.max);
    // The popup wraps its text with the template's padding.
    EXPECT_FLOAT_EQ(PopupRect().sizeDelta.x, TextWidth() + 48);
    engine::Destroy(b.Object());
  }
  UIButtonTips& two = Button(canvas, {540, 900}, {100, 50}, "one\\\\ntwo");
  two.onClick();
  EXPECT_EQ(UIShowTips::Instance()->m_Text->text(), "one\ntwo");
  const float twoLines = PopupRect().sizeDelta.y;
  UIButtonTips& one = Button(canvas, {540, 900}, {100, 50}, "one");
  one.onClick();
  EXPECT_GT(twoLines, PopupRect().sizeDelta.y * 1.5f);
}

// Above the button while there is room, below it near the top; x kept inside the reference
// width at the edges; on a 720-pixel screen the spec'd placement in reference units.
TEST_F(TipsTest, AutoPosPlacesAboveOrBelowAndInsideTheScreen) {
  SceneObject& canvas = Screen(1080, 1920);
  UIButtonTips& low = Button(canvas, {540, 500}, {200, 100}, "tip");
  Settle();
  low.onClick();
  const Vector2 size = PopupRect().sizeDelta;
  EXPECT_FLOAT_EQ(PopupRect().anchoredPosition.x, 540);
  EXPECT_FLOAT_EQ(PopupRect().anchoredPosition.y, 550 + size.y / 2);

  UIButtonTips& high = Button(canvas, {540, 1880}, {200, 60}, "tip");
  high.onClick();
  EXPECT_FLOAT_EQ(PopupRect().anchoredPosition.y, 1850 - size.y / 2);

  UIButtonTips& left = Button(canvas, {10, 500}, {20, 20}, "tip");
  left.onClick();
  EXPECT_FLOAT_EQ(PopupRect().anchoredPosition.x, size.x / 2);
  UIButtonTips& right = Button(canvas, {1075, 500}, {10, 20}, "tip");
  right.onClick();
  EXPECT_FLOAT_EQ(PopupRect().anchoredPosition.x, 1080 - size.x / 2);
  EXPECT_EQ(UIShowTips::Instance()->GetTransform().GetSiblingIndex(),
            canvas.GetTransform().childCount() - 1)
      << "drawn on top";

  // 720 x 1280 pixels: the target's top edge centred at pixel (360, 600) is reference (540,
  // 900); a popup 200 high goes above, at (540, 1050): the gap counts in pixels, as authored.
  RestartContext();
  SetUp();
  SceneObject& small = Screen(720, 1280);
  UIButtonTips& mid = Button(small, {540, 850}, {300, 100}, "tip");
  Settle();
  UIShowTips* tips = UIShowTips::Instance();
  ASSERT_NE(tips, nullptr);
  tips->Object().SetActive(true);
  ui::RectTransform& rt = PopupRect();
  rt.SetSizeDelta({300, 200});
  tips->AutoPos(*mid.GetComponent<ui::RectTransform>());
  EXPECT_NEAR(rt.anchoredPosition.x, 540, 0.01f);
  EXPECT_NEAR(rt.anchoredPosition.y, 1050, 0.01f);
}

// Clicking the button opens the tip (on release, so that press does not close it); the next
// press anywhere closes it, one on the popup itself too.
TEST_F(TipsTest, TheNextPressAnywhereClosesTheTip) {
  SceneObject& canvas = Screen(1080, 1920);
  UIButtonTips& b = Button(canvas, {540, 500}, {200, 100}, "tip");
  Settle();
  ui::EventSystem::Click(b.Object());
  Step();
  UIShowTips* tips = UIShowTips::Instance();
  ASSERT_TRUE(tips->Object().activeSelf());
  Step(3);
  EXPECT_TRUE(tips->Object().activeSelf());
  ui::EventSystem::PointerDownAt({5, 5});  // over nothing
  Step();
  EXPECT_FALSE(tips->Object().activeSelf());

  ui::EventSystem::PointerUpAt({5, 5});
  ui::EventSystem::Click(b.Object());
  Step();
  ASSERT_TRUE(tips->Object().activeSelf());
  ui::EventSystem::PointerDown(tips->Object());
  Step();
  EXPECT_FALSE(tips->Object().activeSelf());
}

// Presses through the engine's input close the tip too: the primary button going down or a touch
// beginning; another button, a held touch or a release do not. A popup shown by any path (here
// made active directly) ignores the presses before it.
TEST_F(TipsTest, EngineInputPressesCloseTheTip) {
  SceneObject& canvas = Screen(1080, 1920);
  Button(canvas, {540, 500}, {200, 100}, "tip");
  Settle();
  UIShowTips* tips = UIShowTips::Instance();
  ASSERT_NE(tips, nullptr);
  const engine::Touch began{1, {10, 10}, {}, engine::TouchPhase::Began};
  engine::Touch held = began;
  held.phase = engine::TouchPhase::Stationary;
  struct Case {
    const char* what;
    std::function<void()> inject;
    bool closes;
  } cases[] = {
      {"primary down", [] { engine::Input::SetMouseButton(0, true); }, true},
      {"primary up", [] { engine::Input::SetMouseButton(0, false); }, false},
      {"secondary down", [] { engine::Input::SetMouseButton(1, true); }, false},
      {"touch began", [&] { engine::Input::SetTouches({began}); }, true},
      {"touch held", [&] { engine::Input::SetTouches({held}); }, false},
      {"touch ended", [] { engine::Input::SetTouches({}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tips->Object().SetActive(true);  // after the earlier cases' presses
    Step();
    ASSERT_TRUE(tips->Object().activeSelf());
    c.inject();
    Step();
    EXPECT_EQ(tips->Object().activeSelf(), !c.closes);
  }
}

// m_defShow opens the tip when the button is first enabled; the popup draws next to its
// button, above one low on the screen and below one at the top.
TEST_F(TipsTest, TipsAreDrawnAboveAndBelowTheirButtons) {
  SceneObject& canvas = Screen(540, 960, true);
  UIButtonTips& low = Button(canvas, {540, 700}, {300, 120}, "在按钮上方 Above");
  Settle();
  low.onClick();
  Step();
  render::Image above;
  ASSERT_TRUE(render::Renderer::Current().CaptureScreen(above));
  const std::string dir = std::string(KORVO_BINARY_DIR) + "/ui-out";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(above.WritePng(dir + "/tip-above.png"));

  engine::Destroy(low.Object());
  // Shown by itself when first enabled, at the next frame.
  Button(canvas, {540, 1850}, {300, 120}, "在按钮下方 Below").m_defShow = true;
  Step(2);
  render::Image below;
  ASSERT_TRUE(render::Renderer::Current().CaptureScreen(below));
  EXPECT_TRUE(below.WritePng(dir + "/tip-below.png"));

  // Light glyph ink of the tip over the dark popup: above the button's top (pixel 380) in the
  // first frame, below the top button's bottom (pixel 895 from the bottom) in the second.
  auto light = [](engine::Color32 c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  render::PixelBounds a = above.BoundsWhere(light), b = below.BoundsWhere(light);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_LT(a.yMax, 960 - 380) << "rows from the top";
  EXPECT_GT(a.yMin, 960 - 520);
  EXPECT_GT(b.yMin, 960 - 895);
}

}  // namespace
