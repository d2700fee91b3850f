// The title renderer driven by the stepped engine: ids and releases, far-to-near order in the
// meshes, the static/dynamic batch moves after a still camera, titles of destroyed characters,
// entering and leaving the game, the once-per-frame guard and the visibility switches, on
// CPU-side data (batches, mesh quad lists, the recorded command buffer).
#include "hud/title/HUDTitleRender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/number/HUDNumberRender.h"
#include "hud/settings/HudSetting.h"
#include "hud/talk/HUDTalk.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Utf.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Renderer.h"
#include "platform/text/Font.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

using engine::Vector3;

class HUDTitleRenderTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    engine::Context::Current().Slot<HudSetting>().InitDefaults();
    render::Renderer::Current().SetScreenSize(1280, 720);
    auto& o = engine::SceneObject::Create("camera");
    o.SetTag(render::Camera::kMainCameraTag);
    cam_ = &o.AddComponent<render::Camera>();
    cam_->SetScreenSize(1280, 720);
  }

  static HUDTitleRender& R() { return HUDTitleRender::Instance(); }

  // A character at `pos` with a one-icon title.
  int Character(Vector3 pos, bool main = false) {
    auto& o = engine::SceneObject::Create("Player" + std::to_string(chars_.size()));
    o.GetTransform().SetPosition(pos);
    chars_.push_back(&o);
    const int id = R().RegisterTitle(&o.GetTransform(), 1.8f, main);
    HUDTitleInfo* t = R().GetTitle(id);
    t->BeginTitle();
    t->PushIcon(HUDTilteType::PlayerName, kIcon);
    t->EndTitle();
    return id;
  }

  static void Frame(float dt = 0.1f) { engine::Engine::Step(dt); }
  static HUDTitleBatcher* BatchOf(int id) { return R().GetTitle(id)->m_pBatcher; }
  static HUDTitleBatcher* Static() { return &R().m_StaticBatcher; }
  static HUDTitleBatcher* Dynamic() { return &R().m_DynamicBatcher; }
  // The anchors' z of the quads of a batch's atlas mesh, in mesh order.
  static std::vector<float> MeshOrder(HUDTitleBatcher& b) {
    std::vector<float> zs;
    HUDMesh* mesh = b.m_MeshRender.QueryMesh(1);
    for (int i = 0; i < mesh->SpriteNumb(); ++i) zs.push_back(mesh->DrawnQuad(i)->AnchorPos().z);
    return zs;
  }

  render::Camera* cam_ = nullptr;
  std::vector<engine::SceneObject*> chars_;
};

TEST_F(HUDTitleRenderTest, IdsCountUpAreNeverGivenAgainAndASecondReleaseDoesNothing) {
  std::vector<std::string> errors;
  auto sink = engine::Console::AddSink([&](engine::LogLevel level, std::string_view text) {
    if (level == engine::LogLevel::Error) errors.emplace_back(text);
  });
  EXPECT_EQ(Character({0, 0, 10}), 1);
  EXPECT_EQ(Character({1, 0, 10}), 2);
  EXPECT_EQ(Character({2, 0, 10}), 3);
  R().ReleaseTitle(2);
  EXPECT_EQ(R().GetTitle(2), nullptr);
  R().ReleaseTitle(2);
  R().ReleaseTitle(99);
  EXPECT_NE(R().GetTitle(1), nullptr);
  EXPECT_NE(R().GetTitle(3), nullptr);
  EXPECT_EQ(Dynamic()->TitleCount(), 2);
  EXPECT_EQ(Character({3, 0, 10}), 4);

  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(R().RegisterTitle(nullptr, 1.8f, false), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(R().m_nHudID, 4);
  EXPECT_EQ(R().m_HudTitles.size(), 3u);
  // A stored title carrying another id is refused with the fixed error line.
  R().GetTitle(3)->m_nTitleID = 7;
  R().ReleaseTitle(3);
  EXPECT_NE(R().GetTitle(3), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], HUDTitleRender::kIllegalRelease);
}

TEST_F(HUDTitleRenderTest, FarTitlesComeFirstInTheMeshesAndTheMainTitleLast) {
  HUDMesh::OnEnterGame();
  Character({0, 0, 20});
  Character({0, 0, 10});
  Character({0, 0, 30});
  const int main = Character({0, 0, 5}, true);
  Frame();
  EXPECT_EQ(MeshOrder(*Dynamic()), (std::vector<float>{30, 20, 10}));
  EXPECT_EQ(BatchOf(main), Static());
  EXPECT_LT(R().GetTitle(main)->m_fDistToCamera, -900);

  // The nearest walks to the back: the order follows once more than ten moving updates passed.
  for (int i = 0; i < 12; ++i) {
    chars_[1]->GetTransform().SetPosition({0, 0, 40.0f + static_cast<float>(i) * 0.1f});
    Frame(0.01f);
  }
  EXPECT_EQ(MeshOrder(*Dynamic()).front(), chars_[1]->GetTransform().position().z);
  EXPECT_EQ(MeshOrder(*Dynamic()).size(), 3u);
}

TEST_F(HUDTitleRenderTest, TitlesAtRestGoStaticAfterAStillCameraAndMovingOnesBack) {
  R().OnEnterGame();
  const int standing = Character({0, 0, 10});
  const int walking = Character({1, 0, 10});
  EXPECT_EQ(BatchOf(standing), Dynamic());  // new titles start dynamic
  // The camera moves every frame for 3 s: nobody changes batch.
  for (int i = 0; i < 30; ++i) {
    cam_->GetTransform().SetPosition({0, 0, -0.01f * static_cast<float>(i)});
    Frame();
  }
  EXPECT_EQ(BatchOf(standing), Dynamic());
  // A still camera: the check 2 s later moves the standing title only.
  for (int i = 0; i < 21; ++i) {
    chars_[1]->GetTransform().SetPosition({1, 0, 10 + 0.1f * static_cast<float>(i)});
    Frame();
  }
  EXPECT_EQ(BatchOf(standing), Static());
  EXPECT_EQ(BatchOf(walking), Dynamic());
  EXPECT_EQ(MeshOrder(*Static()), (std::vector<float>{10}));
  // The standing one walks off: back to the dynamic batch at the next check.
  for (int i = 0; i < 21; ++i) {
    chars_[0]->GetTransform().SetPosition({0, 0, 10 + 0.1f * static_cast<float>(i)});
    chars_[1]->GetTransform().SetPosition({1, 0, 20 + 0.1f * static_cast<float>(i)});
    Frame();
  }
  EXPECT_EQ(BatchOf(standing), Dynamic());
  EXPECT_EQ(Static()->TitleCount(), 0);
  EXPECT_EQ(Dynamic()->m_MeshRender.QueryMesh(1)->SpriteNumb(), 2);
}

TEST_F(HUDTitleRenderTest, ADestroyedCharactersTitleLeavesTheMeshesInTheSameFrame) {
  R().OnEnterGame();
  const int gone = Character({0, 0, 10});
  const int kept = Character({1, 0, 10});
  Frame();
  HUDMesh* mesh = Dynamic()->m_MeshRender.QueryMesh(1);
  ASSERT_EQ(mesh->SpriteNumb(), 2);
  HUDVertex* quad = R().GetTitle(gone)->m_aSprite[0];
  engine::DestroyImmediate(*chars_[0]);
  Frame();
  EXPECT_EQ(R().GetTitle(gone), nullptr);
  EXPECT_EQ(mesh->SpriteNumb(), 1);
  EXPECT_EQ(mesh->m_SpriteVertex[0], R().GetTitle(kept)->m_aSprite[0]);
  EXPECT_EQ(quad->hudMesh, nullptr);
  EXPECT_EQ(Dynamic()->TitleCount(), 1);
  // Its id is not given again.
  EXPECT_EQ(Character({2, 0, 10}), 3);
  // The last one going empties the mesh, and the buffer is recorded without it.
  engine::DestroyImmediate(*chars_[1]);
  engine::DestroyImmediate(*chars_[2]);
  Frame();
  EXPECT_EQ(R().m_HudTitles.size(), 0u);
  EXPECT_EQ(R().DrawCallCount(), 0);
}

TEST_F(HUDTitleRenderTest, TitlesRegisteredOutsideTheGameShowOnEnteringInTheirBatch) {
  const int a = Character({0, 0, 10});
  Frame();  // no HUD camera: nothing moves or draws
  EXPECT_FALSE(R().GetTitle(a)->m_bInitHUDMesh);
  EXPECT_EQ(R().DrawCallCount(), 0);
  R().OnEnterGame();
  Frame();
  EXPECT_EQ(BatchOf(a), Dynamic());
  EXPECT_TRUE(R().GetTitle(a)->m_bInitHUDMesh);
  EXPECT_EQ(R().DrawCallCount(), 1);  // one atlas mesh, no text

  R().OnLeaveGame();
  EXPECT_EQ(BatchOf(a), nullptr);
  EXPECT_EQ(R().DrawCallCount(), 0);
  EXPECT_EQ(R().GetTitle(a)->m_aSprite.size, 1);  // layout kept
  R().OnEnterGame();
  EXPECT_EQ(BatchOf(a), Static());
  Frame();
  EXPECT_EQ(R().DrawCallCount(), 1);
  EXPECT_EQ(Static()->m_MeshRender.QueryMesh(1)->SpriteNumb(), 1);
}

TEST_F(HUDTitleRenderTest, TheFrameUpdateRunsOncePerFrameWhicheverCallerComesFirst) {
  R().OnEnterGame();
  Character({0, 0, 10});
  Frame();  // the late tick ran the update
  EXPECT_EQ(R().m_nBaseUpdateVer, 1);
  R().OnUpdateCameara();  // after the late tick of that frame: idle
  EXPECT_EQ(R().m_nBaseUpdateVer, 1);
  // Next frame, the camera update first: it runs, and the late tick stays idle.
  R().OnUpdateCameara();
  EXPECT_EQ(R().m_nBaseUpdateVer, 2);
  Frame();
  EXPECT_EQ(R().m_nBaseUpdateVer, 2);
  R().OnUpdateCameara();  // a second call right after runs it again
  EXPECT_EQ(R().m_nBaseUpdateVer, 3);
  Frame();
  Frame();  // the late tick alone runs it once a frame
  EXPECT_EQ(R().m_nBaseUpdateVer, 4);
}

TEST_F(HUDTitleRenderTest, VisibilitySwitchesAndTheDarkScreenEndingByItself) {
  R().OnEnterGame();
  Character({0, 0, 10});
  Frame();
  ASSERT_EQ(R().DrawCallCount(), 1);
  R().OnStartScreenDark(2);
  EXPECT_EQ(R().DrawCallCount(), 0);  // detached at once
  for (int i = 0; i < 25; ++i) Frame();
  EXPECT_EQ(R().DrawCallCount(), 0);
  for (int i = 0; i < 10; ++i) Frame();  // about 3 s after the start
  EXPECT_EQ(R().DrawCallCount(), 1);

  R().ShowAllTitle(false);
  Frame();
  EXPECT_EQ(R().DrawCallCount(), 0);
  R().OnEndMovie();
  Frame();
  EXPECT_EQ(R().DrawCallCount(), 1);
  R().OnOpenUI();
  EXPECT_EQ(R().DrawCallCount(), 0);
  Frame();
  EXPECT_EQ(R().DrawCallCount(), 0);
  R().OnCloseUI();
  Frame();
  EXPECT_EQ(R().DrawCallCount(), 1);
}

TEST_F(HUDTitleRenderTest, BubblesDrawAfterTheTitlesAlsoWhileTitlesAreHidden) {
  R().OnEnterGame();
  Character({0, 0, 10});
  HUDTalkRender& talks = HUDTalkRender::Instance();
  talks.ShowTalk(&chars_[0]->GetTransform(), "你好", 2, 3, 0);
  Frame();
  const int withTitles = R().DrawCallCount();
  ASSERT_GE(withTitles, 2);
  const HUDMesh* bubbleText =
      talks.m_TalkList[0]->m_MeshRender.FontMesh(HUDTitleBase::GetHUDTitleFont());
  EXPECT_EQ(R().m_cmdBuffer->commands().back().mesh, bubbleText->m_Mesh);
  EXPECT_GT(bubbleText->SpriteNumb(), 0);
  R().ShowAllTitle(false);
  Frame();
  EXPECT_EQ(R().DrawCallCount(), withTitles - 1);  // the title's atlas mesh went
  for (int i = 0; i < 35; ++i) Frame();            // the bubble's show time is over
  EXPECT_EQ(R().DrawCallCount(), 0);

  // Leaving the game drops the live floating numbers.
  HUDNumberRender& numbers = HUDNumberRender::Instance();
  numbers.AddHudNumber(&chars_[0]->GetTransform(), HUDNumberRenderType::HUD_SHOW_HP_HURT, 120,
                       false, false, true);
  ASSERT_EQ(numbers.LiveCount(), 1);
  R().OnLeaveGame();
  EXPECT_EQ(numbers.LiveCount(), 0);
}

TEST_F(HUDTitleRenderTest, SteadyFramesKeepTheRecordedBufferWhileBubblesAreNotDrawn) {
  R().OnEnterGame();
  Character({0, 0, 10});
  HUDTalkRender& talks = HUDTalkRender::Instance();
  // A marker after the recorded commands survives only while nothing re-records.
  auto marked = [&] {
    return !R().m_cmdBuffer->empty() && R().m_cmdBuffer->commands().back().kind ==
                                            render::CommandBuffer::Command::Kind::ClearTarget;
  };
  struct Case {
    const char* name;
    void (*hide)(HUDTalkRender&);
    void (*show)(HUDTalkRender&);
  } cases[] = {
      {"bubbles hidden", [](HUDTalkRender& t) { t.HideAllTalk(); },
       [](HUDTalkRender& t) { t.ShowAllTalk(); }},
      {"UI open", [](HUDTalkRender&) { R().OnOpenUI(); }, [](HUDTalkRender&) { R().OnCloseUI(); }},
  };
  for (const Case& c : cases) {
    c.hide(talks);
    talks.ShowTalk(&chars_[0]->GetTransform(), "你好", 2, 3, 0);  // shown while not drawn
    Frame();
    R().m_cmdBuffer->ClearRenderTarget(false, false, {});
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(marked()) << c.name;
    EXPECT_FALSE(talks.IsMeshDirty()) << c.name;
    // Drawn again, the bubble is recorded after the title at the next frame.
    c.show(talks);
    Frame();
    EXPECT_FALSE(marked()) << c.name;
    EXPECT_EQ(
        R().m_cmdBuffer->commands().back().mesh,
        talks.m_TalkList.back()->m_MeshRender.FontMesh(HUDTitleBase::GetHUDTitleFont())->m_Mesh)
        << c.name;
  }
}

TEST_F(HUDTitleRenderTest, ApplySettingLaysEveryTitleOutAgainInItsMeshesWithTheNewStyles) {
  HudSetting& s = HudSetting::Instance();
  s.m_nBloodBk = s.m_nBloodRed = kBar;
  s.m_nBloodBkWidth = s.m_nBloodWidth = 100;
  s.m_nBloodBkHeight = s.m_nBloodHeight = 10;
  s.MeridianPic->fill(kIcon);
  R().OnEnterGame();
  const int id = Character({0, 0, 10});
  HUDTitleInfo* t = R().GetTitle(id);
  t->BeginTitle();
  t->PushBlood(HUDBloodType::Blood_Red, 0.25f);
  t->EndTitle();
  t->BeginTitle();
  t->PushTitle("ab", HUDTilteType::PlayerCorp, 0);
  t->EndTitle();
  t->ShowMeridianNumber(3);
  Frame();
  const int draws = R().DrawCallCount();
  ASSERT_GT(draws, 0);
  auto entries = [&] {
    std::vector<std::pair<HUDTilteType, int>> out;  // type and line
    for (int i = 0; i < t->m_nTitleNumb; ++i)
      out.emplace_back(t->m_TitleLine[static_cast<size_t>(i)]->m_nType,
                       t->m_TitleLine[static_cast<size_t>(i)]->m_nLine);
    return out;
  };
  const auto before = entries();
  const int meridian = t->m_nMeridianIndex;

  HudTitleAttribute corp = s.TitleSets[static_cast<size_t>(HUDTilteType::PlayerCorp)].GetTitle(0);
  corp.clrLeftUp = {1, 0, 0, 1};
  s.TitleSets[static_cast<size_t>(HUDTilteType::PlayerCorp)] = HudTitleLabelSet(corp);
  s.m_fTestBloodPos = 0.75f;
  R().ApplySetting(nullptr);

  // The entries and lines stay, the meridian number goes; glyphs take the new colours, the bar
  // the settings' test fill; every quad is in the batch's meshes again.
  std::vector<std::pair<HUDTilteType, int>> kept = before;
  ASSERT_GT(meridian, 0);
  kept.erase(kept.begin() + meridian);
  EXPECT_EQ(entries(), kept);
  int glyphs = 0;
  for (int i = 0; i < t->m_aSprite.size; ++i) {
    const HUDVertex* v = t->m_aSprite[i];
    EXPECT_NE(v->hudMesh, nullptr) << i;
    if (v->AtlasID != 0 || v->ch == 0) continue;
    ++glyphs;
    EXPECT_EQ(v->clrLU, (engine::Color32{255, 0, 0, 255})) << i;
  }
  EXPECT_GE(glyphs, 2);
  // The bar as a bar of the test fill lays it out.
  auto barWidths = [](const HUDTitleInfo& title) {
    std::vector<int> w;
    for (int i = 0; i < title.m_nTitleNumb; ++i) {
      const HUDTilteLine& e = *title.m_TitleLine[static_cast<size_t>(i)];
      if (e.m_nType != HUDTilteType::Blood) continue;
      for (int q = e.m_nStart; q < e.m_nEnd; ++q) w.push_back(title.m_aSprite[q]->width);
    }
    return w;
  };
  HUDTitleInfo reference;
  reference.BeginTitle();
  reference.PushBlood(HUDBloodType::Blood_Red, 0.75f);
  reference.EndTitle();
  EXPECT_EQ(barWidths(*t), barWidths(reference));
  EXPECT_EQ(barWidths(*t).size(), 10u);
  Frame();
  EXPECT_EQ(R().DrawCallCount(), draws);
}

TEST_F(HUDTitleRenderTest, AMovedCameraSetsTheNumberScaleFromTheMainCharactersDistance) {
  HudSetting& s = HudSetting::Instance();
  s.CameraNearDist = 10;
  s.CameraFarDist = 30;
  s.m_fNumberScaleMin = 0.5f;
  s.m_fNumberScaleMax = 2;
  HUDMesh::s_fNumberScale() = 7;
  R().OnEnterGame();
  auto moveCameraTo = [&](float z) {
    cam_->GetTransform().SetPosition({0, 0, z});
    R().OnUpdateCameara();
  };
  Character({5, 0, 0});
  moveCameraTo(-1);  // no main character: unchanged
  EXPECT_EQ(HUDMesh::s_fNumberScale(), 7);
  Character({0, 0, 0}, true);
  struct Case {
    float dist, scale;  // at the near end 1 / max, at the far end 1 / min
  } cases[] = {{5, 0.5f}, {10, 0.5f}, {20, 1 / 1.25f}, {30, 2}, {90, 2}};
  for (const Case& c : cases) {
    moveCameraTo(-c.dist);
    EXPECT_FLOAT_EQ(HUDMesh::s_fNumberScale(), c.scale) << c.dist;
  }
  s.CameraFarDist = s.CameraNearDist;  // no range: the near end
  moveCameraTo(-20);
  EXPECT_FLOAT_EQ(HUDMesh::s_fNumberScale(), 0.5f);
}

TEST_F(HUDTitleRenderTest, ARebuiltTitleFontTextureGivesEveryTitlesGlyphsTheNewUvs) {
  R().OnEnterGame();
  const int id = Character({0, 0, 10});
  HUDTitleInfo* t = R().GetTitle(id);
  t->BeginTitle();
  t->PushTitle("字", HUDTilteType::PlayerCorp, 0);
  t->EndTitle();
  Frame();
  HUDVertex* glyph = nullptr;
  for (int i = 0; i < t->m_aSprite.size; ++i)
    if (t->m_aSprite[i]->ch == u'字') glyph = t->m_aSprite[i];
  ASSERT_NE(glyph, nullptr);
  glyph->uvLU = {-1, -1};  // stale
  // Enough new glyphs to make the atlas grow: the font library announces the rebuilt texture.
  text::Font& font = *HUDTitleBase::GetHUDTitleFont();
  const uint64_t layout = font.atlas().layoutVersion();
  std::string many;
  for (uint32_t c = 0x4E00; c < 0x4E00 + 400; ++c) engine::utf::AppendCodePoint(many, c);
  font.RequestCharactersInTexture(many);
  ASSERT_NE(font.atlas().layoutVersion(), layout);
  text::GlyphRecord g;
  ASSERT_TRUE(font.GetCharacterInfo(U'字', g));
  EXPECT_EQ(glyph->uvLU, g.uvBottomLeft);
  EXPECT_EQ(glyph->uvRD, g.uvTopRight);
  ASSERT_NE(glyph->hudMesh, nullptr);
  EXPECT_TRUE(glyph->hudMesh->IsDirty());
}

TEST_F(HUDTitleRenderTest, TheHudScaleFollowsTheScreenWhenTheCameraMoves) {
  R().OnEnterGame();
  Character({0, 0, 10});
  struct Case {
    int w, h;
    float scale;
  } cases[] = {{1920, 1080, 1.2f}, {1280, 1024, 1.1378f}, {1280, 720, 0.8f}};
  float z = 0;
  for (const Case& c : cases) {
    cam_->SetScreenSize(c.w, c.h);
    cam_->GetTransform().SetPosition({0, 0, z -= 0.1f});
    R().OnUpdateCameara();
    EXPECT_NEAR(HUDMesh::s_fCameraScaleX(), c.scale, 1e-3) << c.w << "x" << c.h;
    EXPECT_EQ(HUDMesh::s_fCameraScaleY(), HUDMesh::s_fCameraScaleX());
  }
}

}  // namespace
}  // namespace korvo::test
