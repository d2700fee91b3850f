// A talk bubble drawn through the real GL path with the sample package's atlas, settings and the
// CJK title font: wrapped text with an icon and an animated sprite on the nine-slice frame,
// centred over its character. The frame goes to <build>/hud-out/talk_bubble.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "hud/atlas/UISpriteGif.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/settings/HudSetting.h"
#include "hud/talk/HUDTalk.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "tests/hud/HudScreen.h"
#include "tests/hud/SamplePackage.h"

namespace korvo::test {
namespace {

using engine::Color32;

constexpr int kW = 400, kH = 260;

class TalkPixelsTest : public SamplePackageTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    SamplePackageTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenHudScreen(kW, kH));
    HudSetting::Instance().m_nTalkWidth = 200;

    UISpriteGifConfig cfg;
    auto star = std::make_shared<UIGifXMLList>();
    star->ID = 1;
    star->Width = star->Height = 18;
    for (const char* name : {"gif_star_0", "gif_star_1", "gif_star_2", "gif_star_3"}) {
      auto f = std::make_shared<UIGifXMLFrame>();
      f->SpriteName = name;
      f->fNextGapTime = 0.1f;
      star->frame->push_back(f);
    }
    cfg.gifList->push_back(star);
    UISpriteGifManager::Instance().SetSpriteCfgConfig(&cfg);

    auto& camObj = engine::SceneObject::Create("camera");
    camObj.SetTag(render::Camera::kMainCameraTag);
    cam = &camObj.AddComponent<render::Camera>();
    cam->backgroundColor = {0.2f, 0.3f, 0.5f, 1};
    cam->SetScreenSize(kW, kH);
    HUDMesh::OnEnterGame();
  }

  render::Camera* cam = nullptr;
};

TEST_F(TalkPixelsTest, AWrappedBubbleStandsCentredOverItsCharacter) {
  engine::Transform& hero = engine::SceneObject::Create("hero").GetTransform();
  hero.SetPosition({0, -1.2f, 6.5f});
  HUDTalkRender& talks = HUDTalkRender::Instance();
  talks.ShowTalk(&hero, "少侠请留步[5#icon_coin]，今天[FF3030]天气[-]不错[6#1;0;0]\n一起去打猎吧！",
                 0, 5, 0);
  auto cmd = std::make_shared<render::CommandBuffer>("titles");
  cam->AddCommandBuffer(render::CameraEvent::AfterEffects, cmd);
  for (int i = 0; i < 3; ++i) {
    engine::Engine::Step(1.0f / 30);
    talks.UpdateLogic(false, cam->GetTransform().position());
    if (talks.IsMeshDirty()) {
      cmd->Clear();
      talks.TryRenderTalk(*cmd);
    }
  }
  engine::Engine::Step(1.0f / 30);
  render::Image img;
  ASSERT_TRUE(render::Renderer::Current().CaptureScreen(img));
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "hud-out";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(img.WritePng((dir / "talk_bubble.png").string()));

  const engine::Vector3 a = cam->WorldToScreenPoint(talks.m_TalkList[0]->m_vPos);
  const int ax = static_cast<int>(a.x), ay = kH - 1 - static_cast<int>(a.y);
  const render::PixelBounds frame =
      img.BoundsWhere([](Color32 p) { return p.r > 225 && p.g > 215 && p.b > 180; });
  ASSERT_FALSE(frame.empty());
  EXPECT_NEAR((frame.xMin + frame.xMax) / 2.0, ax, 4);
  // The frame is lowered past the anchor by its offset and border (30 px at scale 1.25).
  EXPECT_NEAR(frame.yMax, ay + 37, 4);
  EXPECT_GT(frame.height(), 80);  // two lines of text and the borders

  // Text ink inside the frame's border, kept off its edges by the border widths (15 px beside,
  // 20 px above and below the text at scale 1.25).
  render::Image inside(kW, kH, {0, 0, 0, 0});
  for (int y = frame.yMin + 6; y <= frame.yMax - 6; ++y)
    for (int x = frame.xMin + 6; x <= frame.xMax - 6; ++x) inside.Set(x, y, img.At(x, y));
  const render::PixelBounds ink =
      inside.BoundsWhere([](Color32 p) { return p.a != 0 && p.r < 90 && p.g < 80 && p.b < 70; });
  ASSERT_FALSE(ink.empty());
  EXPECT_GT(ink.xMin, frame.xMin + 12);
  EXPECT_LT(ink.xMax, frame.xMax - 12);
  EXPECT_GT(ink.yMin, frame.yMin + 8);
  EXPECT_GT(ink.height(), 50);  // three lines
  const render::PixelBounds red =
      img.BoundsWhere([](Color32 p) { return p.r > 200 && p.g < 90 && p.b < 90; });
  ASSERT_FALSE(red.empty());  // the coloured words
  EXPECT_GT(red.yMin, frame.yMin);
  EXPECT_LT(red.yMax, frame.yMax);
}

}  // namespace
}  // namespace korvo::test
