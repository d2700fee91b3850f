// Drag forwarding from buttons to the scroll view above them, the aspect scaler, URL opening
// without a shell, and the shader value reset.
#include "ui/LayoutWidgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollRect.h"
#include "tests/support/UiFixture.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
using korvo::ScrollButtonEvent;

class LayoutWidgetsTest : public korvo::test::UiFixture {
 protected:
  // A scroll view `levelsUp` levels above a button with the forwarder.
  ScrollButtonEvent& ButtonUnderScroll(int levelsUp, ui::ScrollRect*& scroll) {
    SceneObject& canvas = MakeCanvas("Canvas");
    SceneObject& view = MakeRect(canvas, "view", {0, 0}, {200, 200});
    scroll = &view.AddComponent<ui::ScrollRect>();
    SceneObject& content = MakeRect(view, "content", {0, 0}, {200, 1000});
    scroll->content = *content.GetComponent<ui::RectTransform>();
    SceneObject* parent = &view;
    for (int i = 1; i < levelsUp; ++i)
      parent = i == 1 ? &content : &MakeRect(*parent, "level", {0, 0}, {200, 100});
    SceneObject& button = MakeRect(*parent, "button", {0, 0}, {100, 40});
    button.AddComponent<ui::Button>();
    return button.AddComponent<ScrollButtonEvent>();
  }
};

// A drag that starts on a button moves the scroll view's content; one on a button whose scroll
// view is six levels up only sets and clears IsDraging.
TEST_F(LayoutWidgetsTest, ButtonDragsScrollTheViewUpToFiveLevelsAbove) {
  struct Case {
    int levelsUp;
    bool scrolls;
  } cases[] = {{1, true}, {2, true}, {5, true}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levelsUp);
    RestartContext();
    ui::RegisterTypes();
    ui::ScrollRect* scroll = nullptr;
    ScrollButtonEvent& forward = ButtonUnderScroll(c.levelsUp, scroll);
    SceneObject& button = forward.Object();
    ui::EventSystem::PointerDown(button, {100, 100});
    ui::EventSystem::PointerMove(&button, {100, 160});
    EXPECT_TRUE(forward.IsDraging);
    EXPECT_EQ(forward.m_ScrollRect.Get() != nullptr, c.scrolls);
    const float moved = scroll->content->anchoredPosition.y;
    EXPECT_FLOAT_EQ(moved, c.scrolls ? 60.0f : 0.0f);
    ui::EventSystem::PointerUp(&button, {100, 160});
    EXPECT_FALSE(forward.IsDraging);
    EXPECT_FALSE(scroll->dragging());
  }
  // A forwarder without a parent finds nothing and still tracks the drag.
  SceneObject& alone = SceneObject::Create("alone");
  alone.AddComponent<ui::RectTransform>();
  auto& lone = alone.AddComponent<ScrollButtonEvent>();
  ui::PointerEventData data;
  lone.OnBeginDrag(data);
  EXPECT_TRUE(lone.IsDraging);
  EXPECT_FALSE(lone.m_ScrollRect);
}

// The scale is the screen's height-to-width ratio over 16:9, through the canvas camera's
// viewport when the canvas has one; the rect ends first among its siblings.
TEST_F(LayoutWidgetsTest, RectAutoSizeXScalesByTheScreensAspect) {
  struct Case {
    int width, height;
    engine::Rect viewport;  // width 0: no camera
    float scale;
  } cases[] = {
      {1080, 1920, {}, 1.0f},
      {1080, 2340, {}, 1.21875f},
      {1080, 2340, {0, 0, 1, 0.5f}, 0.609375f},
      {1920, 1080, {}, 0.31640625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    RestartContext();
    ui::RegisterTypes();
    engine::Screen::SetSize(c.width, c.height);
    SceneObject& canvas = MakeCanvas("Canvas");
    if (c.viewport.width > 0) {
      auto& cam = SceneObject::Create("cam").AddComponent<render::Camera>();
      cam.rect = c.viewport;
      canvas.GetComponent<ui::Canvas>()->worldCamera = cam;
    }
    SceneObject& panel = MakeRect(canvas, "panel", {0, 0}, {100, 100});
    MakeRect(panel, "first", {0, 0}, {10, 10});
    SceneObject& sized = MakeRect(panel, "sized", {0, 0}, {10, 10});
    auto& auto_ = sized.AddComponent<korvo::RectAutoSizeX>();
    engine::Engine::Step(1.0f / 60);
    EXPECT_FLOAT_EQ(auto_.aspectRatio, 16.0f / 9.0f);
    EXPECT_NEAR(sized.GetTransform().localScale().x, c.scale, 1e-5f);
    EXPECT_NEAR(sized.GetTransform().localScale().z, c.scale, 1e-5f);
    EXPECT_EQ(sized.GetTransform().parent(), &panel.GetTransform());
    EXPECT_EQ(sized.GetTransform().GetSiblingIndex(), 0);
  }
}

// The opener gets the URL as one argument, shell metacharacters and all; nothing runs a shell.
TEST_F(LayoutWidgetsTest, ClickOpenUrlHandsTheUrlToTheOpenerAsOneArgument) {
  std::vector<std::vector<std::string>> spawned;
  engine::Application::SetSpawner([&](const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return true;
  });
  auto& open = SceneObject::Create("o").AddComponent<korvo::ClickOpenUrl>();
  const std::string url = "https://example.com/a?b=1&c=$(touch /tmp/x);rm -rf ~ `id`";
  open.OpenUrl(url);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", url}));
}

TEST_F(LayoutWidgetsTest, EffectTestZeroesTheUnscaledTimeShaderValue) {
  StartDrawing(16, 16);
  render::Renderer::Current().SetGlobalFloat("_UnscaledTime", 12.5f);
  SceneObject::Create("fx").AddComponent<korvo::effect_test>();
  EXPECT_EQ(render::Renderer::Current().GetGlobalFloat("_UnscaledTime"), 0.0f);
}

}  // namespace
