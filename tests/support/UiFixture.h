#pragma once
// Drawn UI for the game components' tests: a renderer at a small screen size with a camera
// that clears behind the UI, canvases and rects, a frame step that captures the screen (and
// writes it to <build>/ui-out/ for a look), and pixel helpers with y up from the bottom.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Registration.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {

class UiFixture : public EngineTest {
 protected:
  // Opens the renderer at width x height with a dark clearing camera.
  void StartDrawing(int width, int height) {
    ui::RegisterTypes();
    render::Renderer& r = render::Renderer::Current();
    ASSERT_TRUE(r.available()) << r.unavailableReason();
    r.SetScreenSize(width, height);
    engine::Screen::SetSize(width, height);
    auto& cam = engine::SceneObject::Create("clear camera").AddComponent<render::Camera>();
    cam.backgroundColor = engine::Color(kBackground);
  }

  static engine::SceneObject& MakeCanvas(const std::string& name = "canvas") {
    engine::SceneObject& o = engine::SceneObject::Create(name);
    o.AddComponent<ui::RectTransform>();
    o.AddComponent<ui::Canvas>();
    return o;
  }
  // A child centred at `offset` from the parent's centre, `size` canvas units.
  static engine::SceneObject& MakeRect(engine::SceneObject& parent, const std::string& name,
                                       engine::Vector2 offset, engine::Vector2 size) {
    engine::SceneObject& o = engine::SceneObject::Create(name, parent.GetTransform());
    auto& rt = o.AddComponent<ui::RectTransform>();
    rt.sizeDelta = size;
    rt.anchoredPosition = offset;
    rt.Apply();
    return o;
  }

  render::Image Frame(const std::string& png) {
    engine::Engine::Step(1.0f / 60);
    render::Image img;
    EXPECT_TRUE(render::Renderer::Current().CaptureScreen(img));
    const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "ui-out";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(img.WritePng((dir / png).string()));
    return img;
  }

  // Pixel at (x, y) with y up from the bottom of the screen.
  static engine::Color32 At(const render::Image& img, int x, int y) {
    return img.At(x, img.height() - 1 - y);
  }
  static bool Near(engine::Color32 a, engine::Color32 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
  }
  // Near at its default tolerance, as the two-argument predicate EXPECT_PRED2 takes (a failure
  // then prints both colours).
  static bool NearPixel(engine::Color32 a, engine::Color32 b) { return Near(a, b); }

  static constexpr engine::Color32 kBackground{20, 20, 20, 255};
};

}  // namespace korvo::test
