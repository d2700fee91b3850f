// The HUD demo scene on the sample package: its four buttons (through clicks on the immediate
// GUI), the main player, the title lines with the sample settings, damage waves and the list
// test; stepped by the engine, on CPU-side data.
#include "apps/korvo-hud-demo/HudDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hud/mesh/HUDVertex.h"
#include "hud/number/HUDNumberRender.h"
#include "hud/settings/HudSetting.h"
#include "hud/title/HUDTitleInfo.h"
#include "hud/title/HUDTitleRender.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ImmediateGui.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "tests/hud/SamplePackage.h"

namespace korvo::test {
namespace {

using engine::ImmediateGui;

class HudDemoTest : public SamplePackageTest {
 protected:
  void SetUp() override {
    SamplePackageTest::SetUp();
    engine::Console::SetStderrEnabled(false);
    render::Renderer::Current().SetScreenSize(1280, 720);
    ImmediateGui::Install();
    ImmediateGui::SetScreenSize(1280, 720);
    auto& camObj = engine::SceneObject::Create("Main Camera");
    camObj.SetTag(render::Camera::kMainCameraTag);
    camObj.AddComponent<render::Camera>();
    camObj.GetTransform().SetPosition({0, 4, -8});
    camObj.GetTransform().SetLocalEulerAngles({28, 0, 0});
    mng = &engine::SceneObject::Create("PlayerMng").AddComponent<demo::PlayerMng>();
    Frame();
  }

  static void Frame() { engine::Engine::Step(0.125f); }
  // A click on the button whose left edge is at `x`, handled in the next frame.
  static void Press(float x) {
    ImmediateGui::Click({x + 50, 20});
    Frame();
  }
  static std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (const engine::GuiItem& item : ImmediateGui::Drawn())
      if (item.kind == engine::GuiItem::Kind::Button) out.push_back(item.text);
    return out;
  }
  demo::Player& PlayerAt(size_t i) {
    auto it = mng->m_Players.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(i));
    return *it->second;
  }

  demo::PlayerMng* mng = nullptr;
};

TEST_F(HudDemoTest, ButtonsAddDeleteToggleDamageAndRunTheListTest) {
  struct Button {
    float x;
    const char* label;
  } expected[] = {{10, "添加角色"}, {120, "删除角色"}, {230, "显示伤害"}, {340, "测试List"}};
  const std::vector<engine::GuiItem>& drawn = ImmediateGui::Drawn();
  ASSERT_EQ(drawn.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn[i].text, expected[i].label);
    EXPECT_EQ(drawn[i].rect, (engine::Rect{expected[i].x, 10, 100, 20})) << expected[i].label;
  }

  Press(10);
  Press(10);
  ASSERT_EQ(mng->m_Players.size(), 2u);
  EXPECT_TRUE(PlayerAt(0).m_bMain);
  EXPECT_FALSE(PlayerAt(1).m_bMain);
  EXPECT_EQ(mng->m_nMainID, PlayerAt(0).m_nID);
  EXPECT_EQ(PlayerAt(1).Object().name(), "Player2");
  const engine::Vector3 at = PlayerAt(1).GetTransform().position();
  EXPECT_TRUE(at.x >= -5 && at.x <= 4 && at.x == static_cast<int>(at.x) && at.y == 0) << at.x;

  Press(230);
  EXPECT_TRUE(mng->m_bShowHurt);
  Frame();
  EXPECT_EQ(Labels()[2], "停止显示");
  Press(230);
  EXPECT_FALSE(mng->m_bShowHurt);

  Press(340);
  Press(340);
  ASSERT_EQ(mng->mIndics.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mng->mIndics[i], i % 3 + 1);

  // Deleting removes every character and its title; the next one added is the main player.
  const int firstTitle = PlayerAt(0).m_nTitleIns;
  Press(120);
  Frame();  // the destroyed characters' titles go at the next batch check
  EXPECT_TRUE(mng->m_Players.empty());
  EXPECT_EQ(engine::SceneObject::Find("Player1"), nullptr);
  Press(10);
  ASSERT_EQ(mng->m_Players.size(), 1u);
  EXPECT_TRUE(PlayerAt(0).m_bMain);
  EXPECT_EQ(mng->m_nMainID, 3);
  EXPECT_NE(PlayerAt(0).m_nTitleIns, firstTitle);
}

// The HUD pixel span of a title entry's quads (shadows included).
struct Span {
  float left = 1e9f, right = -1e9f;
};
Span SpanOf(const HUDTitleInfo& t, const HUDTilteLine& e) {
  Span s;
  for (int q = e.m_nStart; q < e.m_nEnd; ++q) {
    const HUDVertex& v = *t.m_aSprite[q];
    s.left = std::min(s.left, v.Offset.x + std::min(v.vecLU.x, v.vecLD.x));
    s.right = std::max(s.right, v.Offset.x + std::max(v.vecRU.x, v.vecRD.x));
  }
  return s;
}

TEST_F(HudDemoTest, TitleLinesKeepPrestigeNameAndPKFlagApartWithTheSampleSettings) {
  mng->AddPlayer();
  mng->AddPlayer();
  Frame();
  HUDTitleRender& render = HUDTitleRender::Instance();
  for (size_t p = 0; p < 2; ++p) {
    const demo::Player& player = PlayerAt(p);
    const HUDTitleInfo* t = render.GetTitle(player.m_nTitleIns);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_bIsMain, player.m_bMain);
    const HUDTilteLine *name = nullptr, *prestige = nullptr, *flag = nullptr;
    std::vector<HUDTilteType> types;
    for (int i = 0; i < t->m_nTitleNumb; ++i) {
      const HUDTilteLine& e = *t->m_TitleLine[static_cast<size_t>(i)];
      types.push_back(e.m_nType);
      if (e.m_nType == HUDTilteType::PlayerName) name = &e;
      if (e.m_nType == HUDTilteType::PlayerPrestige) prestige = &e;
      if (e.m_nType == HUDTilteType::PKFlag) flag = &e;
    }
    // Bar, name line, corps, designation, team flag; the PK flag only over other characters.
    EXPECT_EQ(types.size(), player.m_bMain ? 6u : 7u);
    ASSERT_TRUE(name && prestige);
    EXPECT_EQ(name->m_szText, player.Object().name());
    const Span n = SpanOf(*t, *name), pr = SpanOf(*t, *prestige);
    EXPECT_LE(pr.right, n.left + 1) << "the prestige overlaps the name";
    if (player.m_bMain) {
      EXPECT_EQ(flag, nullptr);
    } else {
      ASSERT_NE(flag, nullptr);
      EXPECT_EQ(flag->m_nSpriteID, HudSetting::Instance().m_nPKFlagPic);
      EXPECT_GE(SpanOf(*t, *flag).left + 1, n.right) << "the PK flag overlaps the name";
    }
  }
}

TEST_F(HudDemoTest, DamageWavesEveryThirdOfASecondWithExperienceOnTheMainPlayer) {
  for (int i = 0; i < 3; ++i) mng->AddPlayer();
  mng->m_bShowHurt = true;
  HUDNumberRender& numbers = HUDNumberRender::Instance();
  std::vector<int> added;  // numbers added per frame
  for (int f = 0; f < 10; ++f) {
    const int before = numbers.LiveCount();
    Frame();
    added.push_back(numbers.LiveCount() - before);
  }
  // Waves at 0.375, 0.75 and 1.125 s of game time (more than 0.3 s apart): one damage number
  // per character and the main player's experience.
  const std::vector<int> waves = {0, 4, 0, 0, 4, 0, 0, 4, 0, 0};
  EXPECT_EQ(added, waves);
  EXPECT_EQ(mng->m_nNumbersShown, 12);
  for (size_t p = 0; p < 3; ++p) EXPECT_LT(PlayerAt(p).curHpBarValue(), 1) << p;
}

}  // namespace
}  // namespace korvo::test
