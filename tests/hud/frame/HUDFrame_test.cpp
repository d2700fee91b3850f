// The HUD's late tick: one entry in the late list however often the game is entered, and within
// a frame the titles' update before the numbers', so the numbers take the number scale of the
// camera move of the same frame.
#include "hud/frame/HUDFrame.h"

#include <gtest/gtest.h>

#include <string>

#include "hud/mesh/HUDMesh.h"
#include "hud/number/HUDNumberRender.h"
#include "hud/settings/HudSetting.h"
#include "hud/title/HUDTitleRender.h"
#include "hud/update/UpdateManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

class HUDFrameTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    for (int d = 0; d < 10; ++d)
      AddSprite(("white" + std::to_string(d)).c_str(), {0, 0, 10, 14}, {0, 0, 10, 14});
    HudSetting& s = engine::Context::Current().Slot<HudSetting>();
    s.InitDefaults();
    s.CameraNearDist = 10;
    s.CameraFarDist = 30;
    s.m_fNumberScaleMin = 0.5f;
    s.m_fNumberScaleMax = 2;
    render::Renderer::Current().SetScreenSize(1280, 720);
    auto& o = engine::SceneObject::Create("camera");
    o.SetTag(render::Camera::kMainCameraTag);
    cam_ = &o.AddComponent<render::Camera>();
    cam_->SetScreenSize(1280, 720);
    hero_ = &engine::SceneObject::Create("hero").GetTransform();
    hero_->SetPosition({0, 0, 10});
  }

  render::Camera* cam_ = nullptr;
  engine::Transform* hero_ = nullptr;
};

TEST_F(HUDFrameTest, OneLateEntryRunsTheTitlesThenTheNumbersInTheSameFrame) {
  HUDFrame::OnEnterGame();
  HUDFrame::OnLeaveGame();
  HUDFrame::OnEnterGame();
  ASSERT_TRUE(UpdateManager::mInst());
  EXPECT_EQ(UpdateManager::mInst()->mOnLate.size(), 1u);

  HUDTitleRender::Instance().RegisterTitle(hero_, 1.8f, true);
  HUDNumberRender& numbers = HUDNumberRender::Instance();
  numbers.AddHudNumber(hero_, HUDNumberRenderType::HUD_SHOW_HP_HURT, 7, false, false, false);
  ASSERT_EQ(numbers.LiveCount(), 1);
  engine::Engine::Step(0.1f);
  EXPECT_FLOAT_EQ(HUDMesh::s_fNumberScale(), 0.5f);  // the near end: 1 / max
  EXPECT_FLOAT_EQ(numbers.m_fScreenScaleX, 0.5f);

  // The camera backs off to 20 from the hero: the titles' update of this frame sets the scale
  // and the numbers' tick after it already uses it.
  cam_->GetTransform().SetPosition({0, 0, -10});
  engine::Engine::Step(0.1f);
  EXPECT_FLOAT_EQ(HUDMesh::s_fNumberScale(), 1 / 1.25f);
  EXPECT_FLOAT_EQ(numbers.m_fScreenScaleX, 1 / 1.25f);
  EXPECT_EQ(UpdateManager::mInst()->mOnLate.size(), 1u);
}

}  // namespace
}  // namespace korvo::test
