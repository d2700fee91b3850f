// Floating numbers drawn through the real GL path with the sample package's atlas and settings:
// a white damage number centred over one character and a red one over another, risen above their
// anchors; nothing once a UI screen opens. The frame goes to <build>/hud-out/numbers.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "hud/mesh/HUDMesh.h"
#include "hud/number/HUDNumberRender.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "tests/hud/HudScreen.h"
#include "tests/hud/SamplePackage.h"

namespace korvo::test {
namespace {

using engine::Color32;

constexpr int kW = 320, kH = 200;

class NumberPixelsTest : public SamplePackageTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    SamplePackageTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenHudScreen(kW, kH));
    HUDMesh::s_fNumberScale() = 2.5f;  // numbers of a readable size on the small frame
    auto& camObj = engine::SceneObject::Create("camera");
    camObj.SetTag(render::Camera::kMainCameraTag);
    cam = &camObj.AddComponent<render::Camera>();
    cam->backgroundColor = {0.2f, 0.25f, 0.3f, 1};
    cam->SetScreenSize(kW, kH);
    HUDMesh::OnEnterGame();
  }

  engine::Transform& Character(engine::Vector3 at) {
    engine::Transform& t = engine::SceneObject::Create("character").GetTransform();
    t.SetPosition(at);
    return t;
  }

  // Row-from-top coordinates of a world point.
  void ScreenOf(engine::Vector3 p, int& x, int& y) const {
    const engine::Vector3 s = cam->WorldToScreenPoint(p);
    x = static_cast<int>(s.x);
    y = kH - 1 - static_cast<int>(s.y);
  }

  render::Image Capture() {
    render::Image img;
    EXPECT_TRUE(render::Renderer::Current().CaptureScreen(img));
    return img;
  }

  render::Camera* cam = nullptr;
};

bool White(Color32 p) {
  return p.r > 200 && p.g > 200 && p.b > 200;
}
bool Red(Color32 p) {
  return p.r > 180 && p.g < 110 && p.b < 110;
}

TEST_F(NumberPixelsTest, DamageNumbersRiseCentredOverTheirCharacters) {
  engine::Transform& left = Character({-1.5f, 0, 6.5f});
  engine::Transform& right = Character({1.5f, 0, 6.5f});
  engine::Engine::Step(1.0f / 30);
  HUDNumberRender& numbers = HUDNumberRender::Instance();
  numbers.AddHudNumber(&left, HUDNumberRenderType::HUD_SHOW_HP_HURT, -305, false, false, true);
  numbers.AddHudNumber(&right, HUDNumberRenderType::HUD_SHOW_CT_ATTACK, 88, false, false, false);
  for (int i = 0; i < 15; ++i) engine::Engine::Step(1.0f / 30);  // half a second

  const render::Image img = Capture();
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "hud-out";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(img.WritePng((dir / "numbers.png").string()));

  int lx = 0, ly = 0, rx = 0, ry = 0;
  ScreenOf(left.position(), lx, ly);
  ScreenOf(right.position(), rx, ry);
  const render::PixelBounds white = img.BoundsWhere(White);
  ASSERT_FALSE(white.empty());
  EXPECT_NEAR((white.xMin + white.xMax) / 2.0, lx, 4);  // centred on its anchor
  EXPECT_LT(white.yMax, ly - 10);                       // risen above it
  EXPECT_GT(white.width(), 40);                         // sign and three digits
  const render::PixelBounds red = img.BoundsWhere(Red);
  ASSERT_FALSE(red.empty());
  EXPECT_NEAR((red.xMin + red.xMax) / 2.0, rx, 4);
  EXPECT_LT(red.yMax, ry - 10);
  EXPECT_GT(red.xMin, white.xMax);

  numbers.OnOpenUI();
  engine::Engine::Step(1.0f / 30);
  EXPECT_TRUE(Capture().BoundsWhere(White).empty());
}

// Red ink bounds in the columns [x0, x1) of the image.
render::PixelBounds RedIn(const render::Image& img, int x0, int x1) {
  render::Image part(x1 - x0, img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = x0; x < x1; ++x) part.Set(x - x0, y, img.At(x, y));
  render::PixelBounds b = part.BoundsWhere(Red);
  b.xMin += x0;
  b.xMax += x0;
  return b;
}

// The head words come from the sample atlas: a critical hit shown with its head draws "暴击"
// before the digits, the row wider by the word and still centred over its character.
TEST_F(NumberPixelsTest, HeadWordsLeadTheirRows) {
  engine::Transform& left = Character({-1.5f, 0, 6.5f});
  engine::Transform& right = Character({1.5f, 0, 6.5f});
  engine::Engine::Step(1.0f / 30);
  HUDNumberRender& numbers = HUDNumberRender::Instance();
  numbers.AddHudNumber(&left, HUDNumberRenderType::HUD_SHOW_CT_ATTACK, 8, false, false, false);
  numbers.AddHudNumber(&right, HUDNumberRenderType::HUD_SHOW_CT_ATTACK, 8, true, false, false);
  numbers.AddHudNumber(&left, HUDNumberRenderType::HUD_SHOW_EXP_ADD, 5, true, true, false);
  for (int i = 0; i < 15; ++i) engine::Engine::Step(1.0f / 30);

  const render::Image img = Capture();
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "hud-out";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(img.WritePng((dir / "head-words.png").string()));

  int lx = 0, ly = 0, rx = 0, ry = 0;
  ScreenOf(left.position(), lx, ly);
  ScreenOf(right.position(), rx, ry);
  const render::PixelBounds digit = RedIn(img, 0, kW / 2);
  const render::PixelBounds headed = RedIn(img, kW / 2, kW);
  ASSERT_FALSE(digit.empty());
  ASSERT_FALSE(headed.empty());
  EXPECT_NEAR((digit.xMin + digit.xMax) / 2.0, lx, 4);
  EXPECT_NEAR((headed.xMin + headed.xMax) / 2.0, rx, 4);
  EXPECT_GT(headed.width(), 3 * digit.width());  // two characters before the digit
  // The experience word is green, like its digits.
  const render::PixelBounds green =
      img.BoundsWhere([](Color32 p) { return p.g > 180 && p.r < 140 && p.b < 140; });
  ASSERT_FALSE(green.empty());
  EXPECT_GT(green.width(), 3 * digit.width());
}

}  // namespace
}  // namespace korvo::test
