// Titles drawn by the title renderer through the real GL path with the sample package's atlas,
// settings and font: two characters with a bar and a name, then one of them destroyed without
// releasing its title. The frames go to <build>/hud-out/title_frames_*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hud/mesh/HUDMesh.h"
#include "hud/title/HUDTitleRender.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "tests/hud/SamplePackage.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {
namespace {

using engine::Color32;

constexpr int kW = 480, kH = 270;

class TitleFramesTest : public EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    ASSERT_NO_FATAL_FAILURE(OpenPackage(kSamplePackage));
    render::Renderer& r = render::Renderer::Current();
    ASSERT_TRUE(r.available()) << r.unavailableReason();
    r.SetScreenSize(kW, kH);
    auto& o = engine::SceneObject::Create("camera");
    o.SetTag(render::Camera::kMainCameraTag);
    cam_ = &o.AddComponent<render::Camera>();
    cam_->backgroundColor = {0.2f, 0.2f, 0.25f, 1};
    cam_->GetTransform().SetPosition({0, 2, 0});
  }

  int Character(engine::Vector3 pos, const std::string& name) {
    auto& o = engine::SceneObject::Create(name);
    o.GetTransform().SetPosition(pos);
    const int id = HUDTitleRender::Instance().RegisterTitle(&o.GetTransform(), 0.5f, false);
    HUDTitleInfo* t = HUDTitleRender::Instance().GetTitle(id);
    t->BeginTitle();
    t->PushBlood(HUDBloodType::Blood_Green, 0.8f);
    t->EndTitle();
    t->BeginTitle();
    t->PushTitle(name, HUDTilteType::PlayerName, 0);
    t->EndTitle();
    return id;
  }

  render::Image Frame(const char* file) {
    engine::Engine::Step(1.0f / 60);
    render::Image img;
    EXPECT_TRUE(render::Renderer::Current().CaptureScreen(img));
    const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "hud-out";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(img.WritePng((dir / file).string()));
    return img;
  }

  // Green bar pixels in the columns x0 .. x1 - 1.
  static render::PixelBounds Bar(const render::Image& img, int x0, int x1) {
    render::Image half(img.width(), img.height(), {0, 0, 0, 0});
    for (int y = 0; y < img.height(); ++y)
      for (int x = x0; x < x1; ++x) half.Set(x, y, img.At(x, y));
    return half.BoundsWhere([](Color32 p) { return p.a != 0 && p.g > 150 && p.r < 120; });
  }

  render::Camera* cam_ = nullptr;
};

TEST_F(TitleFramesTest, TitlesFollowTheirCharactersAndADestroyedOnesGoesInTheSameFrame) {
  HUDTitleRender& r = HUDTitleRender::Instance();
  r.OnEnterGame();
  Character({-2, 0, 8}, "张三");
  const int far = Character({3, 0, 16}, "李四");
  render::Image both = Frame("title_frames_both.png");
  const render::PixelBounds nearBar = Bar(both, 0, kW / 2), farBar = Bar(both, kW / 2, kW);
  ASSERT_FALSE(nearBar.empty());
  ASSERT_FALSE(farBar.empty());
  // Above each character's anchor on screen, the far one smaller.
  const engine::Vector3 a = cam_->WorldToScreenPoint({-2, 2.5f, 8});
  EXPECT_NEAR((nearBar.xMin + nearBar.xMax) / 2.0, a.x, 20);
  EXPECT_GT(nearBar.width(), farBar.width() * 1.3);
  // One draw per texture: the atlas and the font.
  EXPECT_EQ(r.DrawCallCount(), 2);

  engine::DestroyImmediate(*engine::SceneObject::Find("张三"));
  render::Image one = Frame("title_frames_one.png");
  EXPECT_TRUE(Bar(one, 0, kW / 2).empty());
  EXPECT_FALSE(Bar(one, kW / 2, kW).empty());
  EXPECT_NE(r.GetTitle(far), nullptr);
  EXPECT_EQ(r.m_HudTitles.size(), 1u);
}

}  // namespace
}  // namespace korvo::test
