// A few title pieces laid out with the title base from the sample package's atlas and the CJK
// title font, drawn through the real GL path: an outlined name, an icon, a health bar filled to
// 60 % and a number in digit sprites, near and at twice the distance. The frame goes to
// <build>/hud-out/title_pieces.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDRender.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/base/HUDTitleBase.h"
#include "hud/title/HUDTitleInfo.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/text/Font.h"
#include "platform/text/Unicode.h"
#include "tests/hud/HudScreen.h"
#include "tests/hud/SamplePackage.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {
namespace {

using engine::Color32;
using engine::Vector3;

constexpr int kW = 320, kH = 200;
constexpr int kFontSize = 20;

// Bounds of the matching pixels within the columns x0 .. x1 - 1.
template <class Pred>
render::PixelBounds BoundsIn(const render::Image& img, int x0, int x1, Pred pred) {
  render::Image crop(img.width(), img.height(), {0, 0, 0, 0});
  for (int y = 0; y < img.height(); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x) crop.Set(x, y, img.At(x, y));
  return crop.BoundsWhere([&](Color32 p) { return p.a != 0 && pred(p); });
}

class TitlePiecesTest : public EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    ASSERT_NO_FATAL_FAILURE(OpenPackage(kSamplePackage));
    ASSERT_NO_FATAL_FAILURE(OpenHudScreen(kW, kH));
  }

  static int Sprite(const char* name) {
    const int id = CAtlasMng::instance().SpriteNameToID(name);
    EXPECT_NE(id, 0) << name;
    return id;
  }

  // An outlined text line from (x, y): eight 1-pixel shadows of each glyph, then the glyph.
  static float Text(HUDTitleBase& t, const std::string& s, float x, float y, Color32 fill) {
    text::Font& font = *HUDTitleBase::GetHUDTitleFont();
    font.RequestCharactersInTexture(s, kFontSize);
    for (size_t pos = 0; pos < s.size();) {
      const char32_t c = text::DecodeUtf8(s, pos);
      text::GlyphRecord g;
      if (!font.GetCharacterInfo(c, g, kFontSize)) continue;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (dx || dy)
            t.PushShadow(g, static_cast<char16_t>(c), x, y, {0, 0, 0, 255}, float(dx), float(dy));
      t.PushChar(g, static_cast<char16_t>(c), x, y, fill, fill, fill, fill);
      x += static_cast<float>(g.advance);
    }
    return x;
  }

  // One title: name line, heart icon, bar (background and a 60 % fill), damage digits.
  static void Title(HUDTitleBase& t, Vector3 anchor) {
    t.m_vPos = anchor;
    const float right = Text(t, "张三 Lv.5", -40, 14, {255, 220, 80, 255});
    (void)right;
    t.PushSprite(Sprite("icon_heart"), 20, 20, -64, 12);
    const int bk = t.m_aSprite.size;
    for (int i = 0; i < 9; ++i) t.PushSprite(Sprite("blood_bk"), 0, 0, -50, 0);
    t.SlicedFill(Sprite("blood_bk"), 100, 12, bk, 1);
    const int fill = t.m_aSprite.size;
    for (int i = 0; i < 9; ++i) t.PushSprite(Sprite("blood_red"), 0, 0, -48, 1);
    t.SlicedFill(Sprite("blood_red"), 96, 10, fill, 0.6f);
    float x = -18;
    for (const char* d : {"red1", "red2", "red5"}) {
      t.PushSprite(Sprite(d), 0, 0, x, 40);
      x += 12;
    }
  }

  static void Push(HUDTitleBase& t, HUDRender& r) {
    for (int i = 0; i < t.m_aSprite.size; ++i) {
      HUDVertex* v = t.m_aSprite[i];
      HUDMesh* mesh =
          v->AtlasID == 0 ? r.FontMesh(HUDTitleBase::GetHUDTitleFont()) : r.QueryMesh(v->AtlasID);
      mesh->PushHUDVertex(v);
      v->hudMesh = mesh;
    }
  }
};

TEST_F(TitlePiecesTest, NameIconBarAndDigitsFromTheSampleAtlasAndTheCjkFont) {
  HUDTitleBase nearTitle, farTitle;
  Title(nearTitle, {-1.3f, 0, 6.5f});
  Title(farTitle, {3.6f, 0, 13});
  HUDRender r;
  Push(nearTitle, r);
  Push(farTitle, r);
  r.FillMesh();
  auto cmd = std::make_shared<render::CommandBuffer>("titles");
  r.RenderTo(*cmd);
  auto& camObj = engine::SceneObject::Create("camera");
  auto& cam = camObj.AddComponent<render::Camera>();
  cam.backgroundColor = {0.25f, 0.3f, 0.35f, 1};
  cam.AddCommandBuffer(render::CameraEvent::AfterEffects, cmd);
  EXPECT_EQ(cmd->size(), 2);  // one atlas, one font: one draw each for both titles

  engine::Engine::Step(1.0f / 60);
  render::Image img;
  ASSERT_TRUE(render::Renderer::Current().CaptureScreen(img));
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "hud-out";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(img.WritePng((dir / "title_pieces.png").string()));

  // The near title's anchor on screen, rows counted from the top.
  const engine::Vector3 s = cam.WorldToScreenPoint({-1.3f, 0, 6.5f});
  const int ax = static_cast<int>(s.x), ay = kH - 1 - static_cast<int>(s.y);
  // The bar fill: 60 % of 96 = 58 pixels of red from 2 px inside the background's left edge.
  const Color32 fillColour = img.At(ax - 48 + 10, ay - 5);
  EXPECT_GT(fillColour.r, 150);
  EXPECT_LT(fillColour.g, 100);
  render::Image barRow(kW, 1);
  for (int x = 0; x < ax + 60; ++x) barRow.Set(x, 0, img.At(x, ay - 5));
  const render::PixelBounds red = barRow.BoundsWhere([&](Color32 p) {
    return p.a != 0 && std::abs(p.r - fillColour.r) < 40 && p.g < 100 && p.b < 100;
  });
  EXPECT_NEAR(red.width(), 58, 1);
  EXPECT_NEAR(red.xMin, ax - 48, 1);
  // The background shows past the fill, inside the bar.
  const Color32 rest = img.At(ax - 48 + 80, ay - 5);
  EXPECT_LT(rest.r, 100);

  // The name: yellow fill with its black outline, above the bar.
  const render::PixelBounds name =
      BoundsIn(img, 0, ax + 50, [](Color32 p) { return p.r > 200 && p.g > 170 && p.b < 140; });
  ASSERT_FALSE(name.empty());
  EXPECT_LT(name.yMax, ay - 12);
  EXPECT_GT(name.width(), 60);
  const render::PixelBounds ink =
      BoundsIn(img, 0, ax + 50, [](Color32 p) { return p.r < 20 && p.g < 20 && p.b < 20; });
  ASSERT_FALSE(ink.empty());
  EXPECT_LE(ink.xMin, name.xMin - 1);

  // The far title is half the size: its bar fill is about 29 pixels wide.
  const engine::Vector3 f = cam.WorldToScreenPoint({3.6f, 0, 13});
  const int fx = static_cast<int>(f.x), fy = kH - 1 - static_cast<int>(f.y);
  render::Image farRow(kW, 1);
  for (int x = fx - 40; x < kW; ++x) farRow.Set(x, 0, img.At(x, fy - 2));
  const render::PixelBounds farRed = farRow.BoundsWhere([&](Color32 p) {
    return p.a != 0 && std::abs(p.r - fillColour.r) < 40 && p.g < 100 && p.b < 100;
  });
  EXPECT_NEAR(farRed.width(), 29, 2);
}

TEST_F(TitlePiecesTest, ATitleLaidOutWithTheSampleSettingsStacksBarNameAndNumber) {
  HUDTitleInfo t;
  t.m_vPos = {0, 0, 6.5f};
  t.BeginTitle();
  t.PushBlood(HUDBloodType::Blood_Green, 0.75f);
  t.EndTitle();
  t.BeginTitle();
  t.PushTitle("李四", HUDTilteType::PlayerName, 0);
  t.EndTitle();
  HUDRender r;
  Push(t, r);
  t.m_pHudRender = &r;
  t.m_bInitHUDMesh = true;
  // A line added while the title is drawn shows in the same frame.
  t.BeginTitle();
  t.PushTitle("[FF8080]守护者", HUDTilteType::PlayerDesignation, 0);
  t.EndTitle();
  t.ShowMeridianNumber(36);
  r.FillMesh();
  auto cmd = std::make_shared<render::CommandBuffer>("title");
  r.RenderTo(*cmd);
  auto& cam = engine::SceneObject::Create("camera").AddComponent<render::Camera>();
  cam.backgroundColor = {0.25f, 0.3f, 0.35f, 1};
  cam.AddCommandBuffer(render::CameraEvent::AfterEffects, cmd);
  engine::Engine::Step(1.0f / 60);
  render::Image img;
  ASSERT_TRUE(render::Renderer::Current().CaptureScreen(img));
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "hud-out";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(img.WritePng((dir / "title_layout.png").string()));

  // Bottom to top on screen: the green bar at the anchor, the name, the designation, the number
  // in yellow digits.
  const int cy = kH / 2;
  const render::PixelBounds bar =
      img.BoundsWhere([](Color32 p) { return p.g > 150 && p.r < 120 && p.b < 120; });
  ASSERT_FALSE(bar.empty());
  EXPECT_NEAR(bar.yMax, cy - 1, 3);
  EXPECT_NEAR(bar.xMin, kW / 2 - 50, 2);
  EXPECT_NEAR(bar.width(), 75, 3);
  const render::PixelBounds pink = img.BoundsWhere(
      [](Color32 p) { return p.r > 220 && p.g > 100 && p.g < 160 && p.b > 100 && p.b < 160; });
  ASSERT_FALSE(pink.empty());
  EXPECT_LT(pink.yMax, bar.yMin);
  const render::PixelBounds digits =
      img.BoundsWhere([](Color32 p) { return p.r > 200 && p.g > 180 && p.b < 90; });
  ASSERT_FALSE(digits.empty());
  EXPECT_LT(digits.yMax, pink.yMin + 2);
}

}  // namespace
}  // namespace korvo::test
