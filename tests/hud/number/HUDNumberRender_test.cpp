// Floating numbers on CPU-side data through the stepped engine: the sprite row of each kind,
// alignment, screen-aligned kinds, the animation phases and the lifetime, the idle tick, the
// modes that refuse numbers (and the dark phase ending by time), the command buffer on the
// camera, and characters that move.
#include "hud/number/HUDNumberRender.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudAniSetting.h"
#include "hud/settings/HudSetting.h"
#include "hud/update/UpdateManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Renderer.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

using K = HUDNumberRenderType;
using engine::AnimationCurve;
using engine::Vector3;

// Lifetimes in these tests are counted in steps of this size: 16 steps make exactly 2 seconds, so
// a limit checked with "greater than" is crossed on the 17th step and never by rounding.
constexpr float kDt = 0.125f;  // exact in binary, so shown times add up exactly

// Builds a small world without a package: digit, sign and word sprites, default settings, a main
// camera and a character 10 units in front of it. The tests then add numbers through AddHudNumber,
// advance time with Step and look straight into the entries and quads of the renderer.
class HUDNumberRenderTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // The colour prefix and one digit form the sprite name, "white0" to "white9"; the renderer's
    // rows are checked against these names.
    for (int d = 0; d < 10; ++d) Add("white" + std::to_string(d), 10, 14);
    Add("white-", 8, 14);
    Add("white+", 8, 14);
    Add("green5", 12, 16);
    Add("green-", 6, 16);  // no "green+"
    Add("吸收", 30, 16);
    // The slot is made and filled here directly, so no settings template is needed.
    engine::Context::Current().Slot<HudSetting>().InitDefaults();
    // With left alignment a row begins at offset 0, which keeps expected positions simple. A test
    // about alignment sets its own.
    for (HudAnimAttibute& a : settings().NumberAttibute) a.AlignType = HUDAlignType::align_left;

    auto& camObj = engine::SceneObject::Create("camera");
    camObj.SetTag(render::Camera::kMainCameraTag);
    cam = &camObj.AddComponent<render::Camera>();
    SetScreen(1280, 720);
    // Comes after the tagged camera exists. Out of the game AddHudNumber refuses numbers, as the
    // command buffer test shows at its end.
    HUDMesh::OnEnterGame();
    hero = &engine::SceneObject::Create("hero").GetTransform();
    // The depth of 10 is what the screen-aligned test expects back from the projection.
    hero->SetPosition({0, 0, 10});
  }

  // The renderer sizes its cameras every frame.
  void SetScreen(int w, int h) {
    render::Renderer::Current().SetScreenSize(w, h);
    // Set here as well as on the renderer, since a number can be placed before the next frame
    // passes the size on.
    cam->SetScreenSize(w, h);
  }
  void Add(const std::string& name, float w, float h) {
    // Outer and inner are the same rectangle, so the sprite has no borders. Only its size matters
    // here, so they may overlap in the atlas.
    AddSprite(name.c_str(), {0, 0, w, h}, {0, 0, w, h});
  }
  static HudSetting& settings() { return HudSetting::Instance(); }
  // The kind's value is the index into the table. Tests change the entry before their first
  // numbers() call; the one that changes settings later hands them over through ApplySetting.
  static HudAnimAttibute& Attr(K kind) {
    return settings().NumberAttibute[static_cast<size_t>(kind)];
  }
  static HUDNumberRender& numbers() { return HUDNumberRender::Instance(); }
  // New numbers go to the head of the list, so the one added before is at m_pNext.
  static HUDNumberEntry* Newest() { return numbers().m_ValidList; }
  // A fresh process: the next table row starts from nothing.
  void RestartNumbers() {
    RestartContext();
    // Assigns cam and hero again. References taken before the restart, such as those from Attr()
    // or Newest(), must be fetched anew.
    SetUp();
  }

  // Turns the sprite ids of the quads back into names, so a failing row prints as text.
  static std::vector<std::string> Names(const HUDNumberEntry& e) {
    std::vector<std::string> names;
    for (int i = 0; i < e.m_aSprite.size; ++i)
      names.push_back(sprite(e.m_aSprite[i]->SpriteID).name);
    return names;
  }

  static void Step(int frames = 1, float dt = kDt) {
    for (int i = 0; i < frames; ++i) engine::Engine::Step(dt);
  }

  // Both belong to the engine's scene and are replaced by each SetUp.
  render::Camera* cam = nullptr;
  engine::Transform* hero = nullptr;
};

TEST_F(HUDNumberRenderTest, TheRowHoldsHeadSignAndDigitsByKind) {
  struct Case {
    K kind;
    // The sign of a negative number shows without either flag: -305 gives a minus and three
    // digits. INT_MIN gives a minus and ten digits, although its magnitude 2147483648 does not fit
    // in an int. Zero still shows one digit.
    int number;
    // With add and sub both set, plus wins if the kind has such a sprite: 7 gives "white+",
    // "white7". The green kind has none, so sub decides and 5 gives "green-", "green5".
    bool head, add, sub;
    // Expected sprite names from left to right. The absorb kind shows its word alone and leaves
    // out the 77, so without the head its row is empty.
    std::vector<std::string> row;
  } cases[] = {
      {K::HUD_SHOW_HP_HURT, 0, false, false, false, {"white0"}},
      {K::HUD_SHOW_HP_HURT, -305, false, false, false, {"white-", "white3", "white0", "white5"}},
      {K::HUD_SHOW_HP_HURT, 42, true, false, false, {"white4", "white2"}},  // no head sprite
      {K::HUD_SHOW_COMMON_ATTACK, 7, false, true, true, {"white+", "white7"}},
      {K::HUD_SHOW_COMMON_ATTACK, 7, false, false, true, {"white-", "white7"}},
      {K::HUD_SHOW_ABSORB, 77, true, true, false, {"吸收"}},
      {K::HUD_SHOW_ABSORB, 77, false, true, false, {}},
      {K::HUD_SHOW_RECOVER_HP, 5, false, true, false, {"green5"}},  // no plus: minus rule
      {K::HUD_SHOW_RECOVER_HP, 5, false, true, true, {"green-", "green5"}},
      {K::HUD_SHOW_HP_HURT,
       INT_MIN,
       false,
       false,
       false,
       {"white-", "white2", "white1", "white4", "white7", "white4", "white8", "white3", "white6",
        "white4", "white8"}},
  };
  for (const Case& c : cases) {
    // No step runs between the cases, so the ten numbers are still alive for the count at the end.
    numbers().AddHudNumber(hero, c.kind, c.number, c.head, c.add, c.sub);
    ASSERT_NE(Newest(), nullptr);
    EXPECT_EQ(Names(*Newest()), c.row) << static_cast<int>(c.kind) << " " << c.number;
  }
  // Every number lives, the word-only one without quads too.
  EXPECT_EQ(numbers().LiveCount(), 10);
}

TEST_F(HUDNumberRenderTest, RowsAlignOnTheAnchorAndCentreOnTheTallestSprite) {
  struct Case {
    HUDAlignType align;
    // Expected x of the first sprite. Three sprites of 20 and two gaps of 2 make a width of 64, so
    // centring starts at -32 and right alignment at -64.
    float left;
  } cases[] = {{HUDAlignType::align_left, 0},
               {HUDAlignType::align_center, -32},
               {HUDAlignType::align_right, -64}};
  for (const Case& c : cases) {
    RestartNumbers();
    for (const char* n : {"white1", "white3"})
      sprite(registry().SpriteNameToID(n)).outer = {0, 0, 20, 20};
    // Half as high as its neighbours, to show the vertical centring.
    sprite(registry().SpriteNameToID("white2")).outer = {0, 0, 20, 10};
    Attr(K::HUD_SHOW_HP_HURT).AlignType = c.align;
    Attr(K::HUD_SHOW_HP_HURT).SpriteGap = 2;
    numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 123, false, false, false);
    const HUDNumberEntry& e = *Newest();
    ASSERT_EQ(e.m_aSprite.size, 3);
    EXPECT_EQ(e.m_nWidth, 64);
    EXPECT_EQ(e.m_nHeight, 20);
    // Each sprite starts 20 + 2 = 22 after the one before: centred, the row has -32, -10 and 12.
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(e.m_aSprite[i]->Offset.x, c.left + 22.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(e.m_aSprite[0]->Offset.y, 0);
    EXPECT_FLOAT_EQ(e.m_aSprite[1]->Offset.y, 5);  // 10 high among 20
  }
}

TEST_F(HUDNumberRenderTest, AScreenAlignedKindStandsAtItsScreenPlace) {
  // Twice 1280 x 720, so the offsets below count double: x is 2560 - 2 * 100 = 2360 from the right
  // edge, y is 2 * 150 = 300.
  SetScreen(2560, 1440);
  HudAnimAttibute& a = Attr(K::HUD_SHOW_EXP_ADD);
  a.ScreenAlign = true;
  a.ScreenAlignType = HUDAlignType::align_right;
  a.OffsetX = 100;
  a.OffsetY = 150;
  numbers().AddHudNumber(hero, K::HUD_SHOW_EXP_ADD, 5, false, false, false);
  const HUDNumberEntry& e = *Newest();
  EXPECT_FLOAT_EQ(e.m_vScreenPos.x, 2360);
  EXPECT_FLOAT_EQ(e.m_vScreenPos.y, 300);
  // The entry also keeps a world position; projecting it must lead back to the same pixel.
  const Vector3 back = cam->WorldToScreenPoint(e.m_vPos);
  EXPECT_NEAR(back.x, 2360, 0.05);
  EXPECT_NEAR(back.y, 300, 0.05);
  EXPECT_NEAR(back.z, 10, 1e-3);  // at the character's depth
  // Its move carries only the curve, not the offsets.
  EXPECT_FLOAT_EQ(e.m_aSprite[0]->Move.x, 0);
  EXPECT_FLOAT_EQ(e.m_aSprite[0]->Move.y, 0);
}

TEST_F(HUDNumberRenderTest, ANumberRisesFadesAndScalesByItsCurvesUntilItsLifetimeEnds) {
  HudAnimAttibute& a = Attr(K::HUD_SHOW_HP_HURT);
  // Linear takes start time, start value, end time and end value. Over 2 seconds alpha falls from
  // 1 to 0, scale from 2 to 1, and the move rises from 0 to 60.
  a.AlphaCurve = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 2, 0));
  a.ScaleCurve = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 2, 2, 1));
  a.MoveCurve = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 2, 60));
  a.OffsetX = 4;
  a.OffsetY = 30;
  HUDMesh::s_fNumberScale() = 0.5f;  // screen scale 1280/1280 x 0.5
  // Equal limits pin the number scale to 0.8 whatever the distance, and the quad's scale is the
  // curve's value divided by it.
  settings().m_fNumberScaleMin = settings().m_fNumberScaleMax = 0.8f;

  Step();  // the first number plays one frame at once: its shown time is this frame's delta
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 9, false, false, false);
  HUDNumberEntry* e = Newest();
  // Kept beyond the number's life, to check at the end that the quad has left its mesh.
  HUDVertex* q = e->m_aSprite[0];
  // For t = 1.125 the move is (33.75 + 30) * 0.5 = 31.875, the scale 1.4375 / 0.8 = 1.797 and
  // alpha 0.4375 * 255 rounded, 112. OffsetX has no curve and stays at 2.
  auto expectAt = [&](float t) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(e->m_fConsumeTime, t, 1e-4);
    EXPECT_NEAR(q->Move.x, 4 * 0.5f, 1e-4);
    EXPECT_NEAR(q->Move.y, (30 * t + 30) * 0.5f, 1e-3);
    EXPECT_NEAR(q->Scale, (2 - t / 2) / 0.8f, 1e-4);
    EXPECT_EQ(q->clrLU.a, static_cast<int>((1 - t / 2) * 255 + 0.5f));
    EXPECT_EQ(q->clrRD.a, q->clrLU.a);
  };
  expectAt(0.125f);
  Step();  // the tick of the frame after
  expectAt(0.25f);
  Step(7);
  expectAt(1.125f);
  Step(7);  // 2.0: not yet over
  EXPECT_EQ(numbers().LiveCount(), 1);
  Step();  // 2.125 > 2
  EXPECT_EQ(numbers().LiveCount(), 0);
  // The ended entry moves to the head of the unused list with its row emptied, so e can still be
  // read here.
  EXPECT_EQ(numbers().m_aInvalid, e);
  EXPECT_EQ(e->m_aSprite.size, 0);
  EXPECT_EQ(q->hudMesh, nullptr);
}

TEST_F(HUDNumberRenderTest, TheTickStaysFiveIdleSecondsThenLeavesUntilTheNextNumber) {
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
  EXPECT_TRUE(numbers().m_bAddUpdateLogic);
  Step(17);  // 2.125 s: the number is over; the last tick with it ran at 2.0
  EXPECT_EQ(numbers().LiveCount(), 0);
  Step(39);  // 7.0: 5 idle seconds
  EXPECT_TRUE(numbers().m_bAddUpdateLogic);
  // At 7.125 the idle time is 5.125 seconds, the first value above 5.
  Step();
  EXPECT_FALSE(numbers().m_bAddUpdateLogic);
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 2, false, false, false);
  EXPECT_TRUE(numbers().m_bAddUpdateLogic);
  const float before = Newest()->m_fConsumeTime;
  Step(3);
  EXPECT_NEAR(Newest()->m_fConsumeTime, before + 3 * kDt, 1e-4);  // the tick runs again
}

// The same sequence runs for both modes through member pointers. The steps before and after the
// end call give a dropped request time to reappear if it had been queued.
TEST_F(HUDNumberRenderTest, NumbersAskedForWhileHiddenAreDroppedAndStayDropped) {
  struct Mode {
    const char* name;
    void (HUDNumberRender::*begin)();
    void (HUDNumberRender::*end)();
  } modes[] = {{"ui", &HUDNumberRender::OnOpenUI, &HUDNumberRender::OnCloseUI},
               {"movie", &HUDNumberRender::OnBeginMovie, &HUDNumberRender::OnEndMovie}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    RestartNumbers();
    (numbers().*m.begin)();
    numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
    Step(2);
    (numbers().*m.end)();
    Step(2);
    EXPECT_EQ(numbers().LiveCount(), 0);
    numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
    EXPECT_EQ(numbers().LiveCount(), 1);
  }
  // A movie drops the numbers already shown; a UI screen only hides them.
  numbers().OnOpenUI();
  // This is the number added in the last pass of the loop.
  EXPECT_EQ(numbers().LiveCount(), 1);
  numbers().OnBeginMovie();
  EXPECT_EQ(numbers().LiveCount(), 0);
}

TEST_F(HUDNumberRenderTest, ADarkPhaseEndsByItsTimeWithOrWithoutARunningTick) {
  // Keeps the first number alive, and the tick with it, past the 2.125 seconds stepped in this
  // half.
  settings().m_fDurationTime = 10;
  // While numbers are shown: the tick ends it.
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
  numbers().OnStartScreenDark(2);
  Step(15);  // 1.875
  // Still dark at 1.875, so this request is dropped and the count stays at 1.
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
  EXPECT_EQ(numbers().LiveCount(), 1);
  Step(2);
  EXPECT_FALSE(numbers().m_bStartDark);
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
  EXPECT_EQ(numbers().LiveCount(), 2);

  // With no tick registered at all, the next number after the time ends it.
  RestartNumbers();
  // No number has been added since the restart, so nothing watches the clock; AddHudNumber itself
  // has to compare the time.
  numbers().OnStartScreenDark(2);
  Step(15);
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
  EXPECT_EQ(numbers().LiveCount(), 0);
  Step(2);
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
  EXPECT_EQ(numbers().LiveCount(), 1);
  EXPECT_FALSE(numbers().m_bStartDark);

  // The end call ends it early.
  numbers().OnStartScreenDark(100);
  numbers().OnEndScreenDark();
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 1, false, false, false);
  // The number added after the timed phase and this one; no step has run between them.
  EXPECT_EQ(numbers().LiveCount(), 2);
}

TEST_F(HUDNumberRenderTest, TheBufferIsOnTheCameraOnlyWhileNumbersShow) {
  // Looks for the renderer's own buffer among those the camera holds for AfterEffects.
  auto attached = [&] {
    for (const auto& b : cam->GetCommandBuffers(render::CameraEvent::AfterEffects))
      if (b == numbers().CommandBuffer()) return true;
    return false;
  };
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 12, false, false, false);
  Step();
  ASSERT_TRUE(attached());
  EXPECT_EQ(numbers().CommandBuffer()->size(), 1);  // one atlas mesh
  numbers().OnOpenUI();
  // The buffer goes at once, without waiting for a step, while its return after OnCloseUI is
  // checked one step later.
  EXPECT_FALSE(attached());
  Step();
  EXPECT_FALSE(attached());
  numbers().OnCloseUI();
  Step();
  EXPECT_TRUE(attached());
  // 2.5 seconds, longer than the default lifetime of 2.
  Step(20);
  EXPECT_FALSE(attached());  // no number left
  EXPECT_TRUE(numbers().CommandBuffer()->empty());

  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 12, false, false, false);
  Step();
  EXPECT_TRUE(attached());
  // Drops the living number and detaches the buffer in the call itself; no step follows before the
  // checks.
  numbers().OnLeaveGame();
  HUDMesh::OnLeaveGame();
  EXPECT_FALSE(attached());
  EXPECT_EQ(numbers().LiveCount(), 0);
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 12, false, false, false);
  EXPECT_EQ(numbers().LiveCount(), 0);  // no HUD camera out of the game
}

TEST_F(HUDNumberRenderTest, ANumberFollowsItsCharacterAndOutlivesIt) {
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 3, false, false, false);
  HUDNumberEntry* e = Newest();
  hero->SetPosition({1, 2, 12});
  Step();
  EXPECT_EQ(e->m_aSprite[0]->WorldPos, (Vector3{1, 2, 12}));
  const Vector3 s = cam->WorldToScreenPoint({1, 2, 12});
  EXPECT_FLOAT_EQ(e->m_vScreenPos.x, s.x);
  EXPECT_FLOAT_EQ(e->m_vScreenPos.y, s.y);
  // hero dangles from here on and must not be used. The number keeps the last position it read.
  engine::DestroyImmediate(hero->Object());
  Step();
  EXPECT_EQ(e->m_aSprite[0]->WorldPos, (Vector3{1, 2, 12}));
  EXPECT_EQ(numbers().LiveCount(), 1);
}

TEST_F(HUDNumberRenderTest, ApplySettingGivesLaterNumbersTheNewCurvesAndLifetime) {
  HudAniSetting& authored = engine::SceneObject::Create("settings").AddComponent<HudAniSetting>();
  // The renderer must not exist yet, so numbers() is not called before the next check.
  HUDNumberRender::ApplySetting(authored);
  // ApplySetting created no renderer
  EXPECT_EQ(engine::Context::Current().SlotIfCreated<HUDNumberRender>(), nullptr);
  Step();
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 9, false, false, false);
  ASSERT_EQ(numbers().LiveCount(), 1);

  authored.m_fDurationTime = 1;
  authored.HurtAnimAttibute = HudAnimAttibute::Flat(1);
  authored.HurtAnimAttibute.OffsetX = 6;
  // The order matters: the settings take the authored values, the table is then cut, and only
  // after that does the renderer read it.
  HudSetting::ApplySetting(authored);
  settings().NumberAttibute.resize(5);  // a shorter table: the kinds past it show flat
  HUDNumberRender::ApplySetting(authored);
  // The first number stood at 0.125 when added; 16 steps bring it to 2.125, past the old lifetime
  // of 2.
  Step(16);  // the first number is over
  numbers().AddHudNumber(hero, K::HUD_SHOW_HP_HURT, 9, false, false, false);
  numbers().AddHudNumber(hero, K::HUD_SHOW_COMMON_ATTACK, 9, false, false, false);
  ASSERT_EQ(numbers().LiveCount(), 2);
  // The renderer's table has its full length again although the settings hold only five entries.
  EXPECT_EQ(numbers().m_aTtribute.size(), 14u);
  // The hurt number was added first, so it comes second in the list.
  HUDNumberEntry* hurt = Newest()->m_pNext;
  ASSERT_EQ(hurt->m_nType, K::HUD_SHOW_HP_HURT);
  EXPECT_FLOAT_EQ(hurt->m_aSprite[0]->Move.x, 6 * HUDMesh::s_fNumberScale());
  // 0.125 + 7 * 0.125 is exactly 1.0, which is not yet over; the next step makes it 1.125.
  Step(7);  // 1 s shown (its first frame played at once): still there
  EXPECT_EQ(numbers().LiveCount(), 2);
  Step();
  EXPECT_EQ(numbers().LiveCount(), 0);
}

TEST_F(HUDNumberRenderTest, AnUnknownKindIsRefused) {
  // The table has 14 kinds, 0 to 13, so 14 is the first value past it.
  numbers().AddHudNumber(hero, static_cast<K>(14), 1, false, false, false);
  numbers().AddHudNumber(hero, static_cast<K>(-1), 1, false, false, false);
  EXPECT_EQ(numbers().LiveCount(), 0);
  EXPECT_FALSE(numbers().m_bAddUpdateLogic);
}

}  // namespace
}  // namespace korvo::test
