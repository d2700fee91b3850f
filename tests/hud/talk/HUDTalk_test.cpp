// Talk bubbles on CPU-side data through the stepped engine: line breaking and the text block's
// geometry, the frame around it, shadows and colours by style, sizes of icons and animated
// sprites, show times, a second bubble for the same character, animated-sprite stepping, and
// expiry (by time, by a destroyed character, while hidden).
#include "hud/talk/HUDTalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hud/atlas/UISpriteGif.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "hud/text/HUDTextParse.h"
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

// The tests show bubbles through HUDTalkRender and read back what each stage left: the records of
// the shared HUDTextParse, the quads in the bubble's m_aSprite, and the meshes those quads joined.
// Frame() moves time on and runs the update, which steps animations, while Refill() redraws and
// drops ended bubbles from the list. The first nine quads of a bubble are its frame, so its
// content starts at index 9. The step of 0.125 s is exact in binary, so frame counts add up
// without rounding: nine frames are 1.125 s.
constexpr float kDt = 0.125f;

class HUDTalkTest : public HudTest {
 protected:
  // The sprites come before the settings because the bubble background is set to the id that
  // AddSprite gave the frame.
  void SetUp() override {
    HudTest::SetUp();
    sq_ = AddSprite("sq20", {0, 0, 20, 20}, {0, 0, 20, 20}).m_nNameID;
    wide_ = AddSprite("wide", {0, 0, 400, 10}, {0, 0, 400, 10}).m_nNameID;
    tall_ = AddSprite("tall", {0, 0, 20, 40}, {0, 0, 20, 40}).m_nNameID;
    // The inner rectangle leaves a border of 10 px on every side of the 30 x 30 sprite, so it is
    // cut into nine slices and gives nine quads.
    frame_ = AddSprite("frame", {0, 20, 30, 30}, {10, 30, 10, 10}).m_nNameID;
    g0_ = AddSprite("g0", {0, 0, 8, 8}, {0, 0, 8, 8}).m_nNameID;
    // A copy of the fixture's atlas registered under a second name. With g1 in it, going from g0
    // to g1 changes the atlas and therefore the mesh, not just the sprite.
    auto other = std::make_shared<UITexAtlas>(atlas());
    other->m_szAtlasName = other->m_szTexName = "ui_other";
    registry().m_TexAtlas->Set("ui_other", other);
    g1_ = AddSprite("g1", {8, 0, 8, 8}, {8, 0, 8, 8}, "ui_other").m_nNameID;
    HudSetting& s = engine::Context::Current().Slot<HudSetting>();
    s.InitDefaults();
    s.m_nTalkBk = frame_;
    (*s.TalkTitle)[0].CharGap = 0;
    (*s.TalkTitle)[0].LineGap = 0;

    // One animation: g0 for 0.2 s, then g1 (of another atlas), shown 24 x 24.
    UISpriteGifConfig cfg;
    auto list = std::make_shared<UIGifXMLList>();
    list->ID = 7;
    // The size differs from the 8 x 8 of both sprites, so a test can tell the configured size from
    // the atlas one.
    list->Width = list->Height = 24;
    for (const char* name : {"g0", "g1"}) {
      auto f = std::make_shared<UIGifXMLFrame>();
      f->SpriteName = name;
      f->fNextGapTime = 0.2f;
      list->frame->push_back(f);
    }
    cfg.gifList->push_back(list);
    // And one with a frame whose sprite the atlas lacks: g0, missing, g1.
    auto gapped = std::make_shared<UIGifXMLList>(*list);
    gapped->ID = 8;
    // Copying the list above copied only its pointer to the frames. Without a frame list of its
    // own, the insert below would also put the missing frame into animation 7.
    gapped->frame = std::make_shared<List<std::shared_ptr<UIGifXMLFrame>>>(*list->frame);
    // A new frame object for the same reason: the front frame is shared by both lists, and
    // renaming it would take g0 out of both. The copy keeps the gap of 0.2 s.
    auto missing = std::make_shared<UIGifXMLFrame>(*list->frame->front());
    missing->SpriteName = "missing";
    gapped->frame->insert(gapped->frame->begin() + 1, missing);
    cfg.gifList->push_back(gapped);
    UISpriteGifManager::Instance().SetSpriteCfgConfig(&cfg);

    auto& camObj = engine::SceneObject::Create("camera");
    camObj.SetTag(render::Camera::kMainCameraTag);
    cam = &camObj.AddComponent<render::Camera>();
    render::Renderer::Current().SetScreenSize(1280, 720);
    cam->SetScreenSize(1280, 720);
    HUDMesh::OnEnterGame();
    hero = &engine::SceneObject::Create("hero").GetTransform();
    hero->SetPosition({0, 0, 10});
  }

  static HudSetting& settings() { return HudSetting::Instance(); }
  static HUDTalkRender& talks() { return HUDTalkRender::Instance(); }
  static HUDTextParse& parsed() { return HUDTextParse::Instance(); }
  // Mark-up for an inline icon by sprite id. The two numbers after the id are a size, which
  // bubbles ignore in favour of the sprite's own.
  static std::string Icon(int id, const char* size = "0;0") {
    return "[4#" + std::to_string(id) + ";" + size + "]";
  }
  // Taken from the font rather than written as a number, so line heights are expected as the
  // larger of this and the tallest sprite on the line.
  static int L0() { return HUDTitleBase::GetHUDTitleFont()->lineHeight(); }
  // Returns the bubble just added at the back of the list. An earlier bubble of the same character
  // stays listed before it until a refill, so the front would be the wrong one to take.
  static HUDTalk& Show(engine::Transform* tf, const std::string& text, float time = 5,
                       int colour = 0) {
    talks().ShowTalk(tf, text, 0, time, colour);
    return *talks().m_TalkList.back();
  }
  // Time moves first, so the update already sees the new time when it steps the animations.
  void Frame() {
    engine::Engine::Step(kDt);
    talks().UpdateLogic(false, cam->GetTransform().position());
  }
  // What a refill records now.
  int Refill() {
    // The command count serves as the number of meshes drawn: a bubble with icons alone records
    // one, and one with icons and glyphs records two.
    render::CommandBuffer cmd;
    talks().TryRenderTalk(cmd);
    return cmd.size();
  }

  int sq_ = 0, wide_ = 0, tall_ = 0, frame_ = 0, g0_ = 0, g1_ = 0;
  render::Camera* cam = nullptr;
  engine::Transform* hero = nullptr;
};

TEST_F(HUDTalkTest, RecordsBreakIntoLinesAtTheWrapWidthAndAtLineBreaks) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += Icon(sq_);
  struct Case {
    std::string text;
    std::vector<int> lines;  // per record
    std::vector<int> xs;
  } cases[] = {
      {sixteen,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 0}},
      {"\n" + Icon(sq_), {1, 1}, {0, 0}},         // begins with an empty line
      {Icon(wide_) + Icon(sq_), {1, 2}, {0, 0}},  // too wide: on its own line
      {Icon(sq_) + "\n" + Icon(sq_) + Icon(sq_), {0, 1, 1, 1}, {0, 0, 0, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Show(hero, c.text);
    const HUDTextParse& p = parsed();
    // Stops the test on a wrong count, since the loop below indexes the expected values by record.
    ASSERT_EQ(p.m_SpriteCount, static_cast<int>(c.lines.size()));
    for (int i = 0; i < p.m_SpriteCount; ++i) {
      EXPECT_EQ(p.m_Sprites[static_cast<size_t>(i)].nLine, c.lines[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(p.m_Sprites[static_cast<size_t>(i)].nX, c.xs[static_cast<size_t>(i)]) << i;
    }
  }
  // The last case's lines: an icon line, then the break's line with two icons.
  const HUDTextParse& p = parsed();
  EXPECT_EQ(p.LineHeight[0], std::max(L0(), 20));
  EXPECT_EQ(p.LineHeight[1], std::max(L0(), 20));
  // y counts from the bottom of the text to the bottom of the record's line.
  EXPECT_EQ(p.m_Sprites[0].nY, p.LineHeight[1]);
  EXPECT_EQ(p.m_Sprites[2].nY, 0);
}

TEST_F(HUDTalkTest, AnEmptyFirstLineHasTheFontsLineHeight) {
  Show(hero, "\n" + Icon(tall_));
  EXPECT_EQ(parsed().LineHeight[0], L0());
  EXPECT_EQ(parsed().LineHeight[1], std::max(L0(), 40));
}

TEST_F(HUDTalkTest, AChatTextOfManyLinesGrowsTheLineTable) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "\n";
  const HUDTalk& t = Show(hero, text + Icon(sq_));
  EXPECT_EQ(parsed().m_Sprites[150].nLine, 150);
  EXPECT_GE(parsed().LineHeight.size(), 151u);
  EXPECT_EQ(t.m_aSprite[9]->Offset.y, 0);  // the icon's line is the bottom one
}

TEST_F(HUDTalkTest, TheFrameSurroundsTheCentredTextBlock) {
  (*settings().TalkTitle)[0].CharGap = 2;
  (*settings().TalkTitle)[0].LineGap = 3;
  HUDTalk& t = Show(hero, Icon(sq_) + Icon(tall_) + "\n" + Icon(sq_));
  ASSERT_EQ(t.m_aSprite.size, 9 + 3);
  // Comes to 44, so the block's left edge lies at -22. Without the trailing gap it would be 42 and
  // everything would shift by one pixel.
  const int widest = 20 + 2 + 20 + 2;  // the trailing gap counts
  const int line0 = std::max(L0(), 40), line1 = std::max(L0(), 20);
  const int T = line0 + 3 + line1;
  // Frame: 15 px beside the text, 20 px above and below, lowered by 10.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  // Takes the bounds of the nine slices together, with vecLU as the low corner and vecRD as the
  // high one on both axes.
  for (int i = 0; i < 9; ++i) {
    const HUDVertex& v = *t.m_aSprite[i];
    EXPECT_EQ(v.SpriteID, frame_);
    minX = std::min(minX, v.vecLU.x + v.Offset.x);
    maxX = std::max(maxX, v.vecRD.x + v.Offset.x);
    minY = std::min(minY, v.vecLU.y + v.Offset.y);
    maxY = std::max(maxY, v.vecRD.y + v.Offset.y);
  }
  // With a width of 44 the frame runs from -37 to 37. Vertically it runs from -30 to T + 10,
  // because the 20 px margins are both shifted down by 10.
  EXPECT_FLOAT_EQ(minX, -15 - widest / 2);
  EXPECT_FLOAT_EQ(maxX, -15 - widest / 2 + widest + 30);
  EXPECT_FLOAT_EQ(minY, -10 - 20);
  EXPECT_FLOAT_EQ(maxY, -10 - 20 + T + 40);
  // Content: x - widest / 2; the first line stands on the second.
  EXPECT_FLOAT_EQ(t.m_aSprite[9]->Offset.x, -22);
  // The second icon starts at 20 + 2 in its line, and 22 - 22 is 0.
  EXPECT_FLOAT_EQ(t.m_aSprite[10]->Offset.x, 0);
  EXPECT_FLOAT_EQ(t.m_aSprite[11]->Offset.x, -20);  // the line break took a gap too
  EXPECT_FLOAT_EQ(t.m_aSprite[9]->Offset.y, static_cast<float>(T - line0));
  EXPECT_FLOAT_EQ(t.m_aSprite[11]->Offset.y, 0);
  // Frame quads in their atlas mesh, with the content.
  EXPECT_EQ(t.m_aSprite[0]->hudMesh, t.m_aSprite[9]->hudMesh);
  EXPECT_NE(t.m_aSprite[0]->hudMesh, nullptr);
}

TEST_F(HUDTalkTest, GlyphsTakeTheirStylesShadowsAndColours) {
  HudTitleArray styles = std::make_shared<std::vector<HudTitleAttribute>>(4);
  // The gap equals the style's index, so the distance between two glyphs shows which style was
  // picked.
  for (int i = 0; i < 4; ++i) (*styles)[static_cast<size_t>(i)].CharGap = i;
  HudTitleAttribute& outline = (*styles)[3];
  outline.Style = HudTitleAttribute::Effect::Outline;
  outline.OffsetX = 1;
  outline.OffsetY = -2;
  outline.clrShadow = {1, 2, 3, 255};
  outline.clrLeftUp = {0.5f, 1.5f, -1, 1};  // 127.5 rounds to the even 128
  (*styles)[1].Style = HudTitleAttribute::Effect::Shadow;
  settings().TalkTitle = styles;

  // A colour outside the table is clamped to its ends: -3 takes style 0 and 99 takes style 3. A
  // glyph has one quad when plain, two with a shadow and five with an outline.
  struct Case {
    int colour;
    int quadsPerGlyph;
    int gap;
  } cases[] = {{-3, 1, 0}, {1, 2, 1}, {99, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    HUDTalk& t = Show(hero, "AB", 5, c.colour);
    ASSERT_EQ(t.m_aSprite.size, 9 + 2 * c.quadsPerGlyph);
    EXPECT_EQ(parsed().m_Sprites[1].nX, parsed().m_Sprites[0].SpriteWidth + c.gap);
    // A glyph comes after its own shadows, so it is the last quad of its group: index 9, 10 or 13
    // in the three cases.
    const HUDVertex& glyph = *t.m_aSprite[9 + c.quadsPerGlyph - 1];
    EXPECT_EQ(glyph.ch, u'A');
    EXPECT_EQ(glyph.Move, (engine::Vector2{0, 0}));
  }
  // The outline: four displaced shadows before the glyph.
  const HUDTalk& t = *talks().m_TalkList.back();
  const engine::Vector2 moves[4] = {{1, -2}, {1, 2}, {-1, -2}, {-1, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.m_aSprite[9 + i]->Move, moves[i]);
    EXPECT_EQ(t.m_aSprite[9 + i]->clrLU, (engine::Color32{1, 2, 3, 255}));
  }
  // Channels are clamped before they become bytes: 1.5 gives 255 and -1 gives 0.
  EXPECT_EQ(t.m_aSprite[13]->clrLU, (engine::Color32{128, 255, 0, 255}));
  EXPECT_EQ(t.m_aSprite[13]->hudMesh, t.m_MeshRender.m_MeshFont);

  // A colour in the mark-up paints all four corners.
  const HUDTalk& red = Show(hero, "[FF0000]A", 5, 0);
  // Colour 0 picks the plain style, so quad 9 is the glyph itself and not a shadow.
  for (engine::Color32 c : {red.m_aSprite[9]->clrLU, red.m_aSprite[9]->clrRD})
    EXPECT_EQ(c, (engine::Color32{255, 0, 0, 255}));
}

TEST_F(HUDTalkTest, IconsShowAtTheirSpriteSizeAndAnimationsAtTheirConfiguredSize) {
  const HUDTalk& t = Show(hero, Icon(sq_, "50;60") + "[6#7;5;5]" + Icon(999));
  // The unknown icon is counted here as well, so every mark in the text has its quad.
  ASSERT_EQ(t.m_aSprite.size, 9 + 3);
  EXPECT_EQ(t.m_aSprite[9]->width, 20);
  EXPECT_EQ(t.m_aSprite[9]->height, 20);
  EXPECT_EQ(t.m_aSprite[10]->width, 24);
  EXPECT_EQ(t.m_aSprite[10]->SpriteID, g0_);
  EXPECT_TRUE(t.m_bHaveHyperlink);
  EXPECT_EQ(t.m_HyperlinkNode.size, 1);
  // An unknown icon keeps its place but joins no mesh.
  EXPECT_EQ(t.m_aSprite[11]->hudMesh, nullptr);
}

// Half a second is too short and is replaced by the default of 5 s, while exactly 1 s is kept as
// asked.
TEST_F(HUDTalkTest, ShortShowTimesTakeTheConfiguredOne) {
  for (auto [asked, shown] :
       {std::pair{0.5f, 5.0f}, std::pair{1.0f, 1.0f}, std::pair{3.0f, 3.0f}}) {
    const HUDTalk& t = Show(hero, "x", asked);
    // The end is stored as a point in engine time. No frame passes between showing and reading, so
    // the difference is the whole show time.
    EXPECT_FLOAT_EQ(t.m_fEndTime - engine::Time::time(), shown) << asked;
  }
}

TEST_F(HUDTalkTest, AnimatedSpritesStepToTheirNextFrameAndItsAtlas) {
  const HUDTalk& t = Show(hero, "[6#7;0;0]");
  // The step changes this quad in place, so the pointer stays good while its sprite, atlas and
  // mesh change.
  HUDVertex* v = t.m_aSprite[9];
  HUDMesh* first = v->hudMesh;
  Frame();
  EXPECT_EQ(v->SpriteID, g0_);
  Frame();  // 0.25 s > 0.2
  EXPECT_EQ(v->SpriteID, g1_);
  EXPECT_EQ(v->width, 24);
  ASSERT_NE(v->hudMesh, nullptr);
  EXPECT_NE(v->hudMesh, first);
  EXPECT_EQ(v->hudMesh->AtlasID(), v->AtlasID);
  // The quad has changed meshes, so commands recorded earlier no longer fit and the caller has to
  // refill.
  EXPECT_TRUE(talks().IsMeshDirty());
}

TEST_F(HUDTalkTest, AnimatedSpritesKeepTheirConfiguredSizePastAnUnknownFrame) {
  const HUDTalk& t = Show(hero, "[6#8;0;0]");
  HUDVertex* v = t.m_aSprite[9];
  const engine::Vector2 corner{24, 24};
  EXPECT_EQ(v->vecRD, corner);
  // At 0.25 s the first gap of 0.2 s is over and the unknown frame is current. It lasts 0.2 s too,
  // so 0.5 s is enough to reach g1.
  for (int i = 0; i < 2; ++i) Frame();  // the unknown frame: nothing drawn
  EXPECT_EQ(v->hudMesh, nullptr);
  for (int i = 0; i < 2; ++i) Frame();  // g1, 8 x 8 in the atlas
  ASSERT_EQ(v->SpriteID, g1_);
  ASSERT_NE(v->hudMesh, nullptr);
  EXPECT_EQ(v->width, 24);
  EXPECT_EQ(v->height, 24);
  // The corner is checked apart from width and height because it is what gets drawn; taken from
  // the atlas it would be 8 x 8.
  EXPECT_EQ(v->vecRD, corner);
}

TEST_F(HUDTalkTest, ASecondBubbleForOneCharacterReplacesTheFirstAtOnce) {
  // Has as many quads as the bubble that follows, nine for the frame and two for the content, one
  // of them animated.
  Show(hero, "[6#7;0;0]x");
  Frame();
  const HUDTalk& second = Show(hero, Icon(sq_) + Icon(sq_));
  // The new bubble reuses the old one's quads; the old one must never step them again.
  for (int i = 0; i < 4; ++i) Frame();
  for (int i = 9; i < 11; ++i) {
    EXPECT_EQ(second.m_aSprite[i]->SpriteID, sq_);
    EXPECT_EQ(second.m_aSprite[i]->hudGif, nullptr);
  }
  // The replaced bubble gives up its quads at once but leaves the list only at the next refill.
  EXPECT_EQ(talks().m_TalkList.size(), 2u);
  EXPECT_EQ(Refill(), 1);  // the second bubble's one atlas mesh
  ASSERT_EQ(talks().m_TalkList.size(), 1u);
  EXPECT_EQ(talks().m_TalkList[0].get(), &second);
}

TEST_F(HUDTalkTest, BubblesExpireByTimeAndWithTheirCharacter) {
  engine::Transform* other = &engine::SceneObject::Create("other").GetTransform();
  Show(hero, Icon(sq_), 1);
  Show(other, Icon(sq_) + "x", 5);
  Frame();
  // Bubbles do not share meshes: the hero's has one for its icon, the other one has an atlas mesh
  // and a font mesh.
  EXPECT_EQ(Refill(), 1 + 2);
  for (int i = 0; i < 8; ++i) Frame();  // 1.125 s
  EXPECT_TRUE(talks().IsMeshDirty());
  EXPECT_EQ(Refill(), 2);
  EXPECT_EQ(talks().m_TalkList.size(), 1u);
  // This bubble still has most of its 5 s left, so only the loss of its character can end it.
  engine::DestroyImmediate(other->Object());
  Frame();
  EXPECT_EQ(Refill(), 0);
  EXPECT_TRUE(talks().m_TalkList.empty());
}

TEST_F(HUDTalkTest, HiddenBubblesAgeAndGoAtTheFirstRefillAfterShowing) {
  Show(hero, Icon(sq_), 1);
  talks().HideAllTalk();
  EXPECT_TRUE(talks().IsMeshDirty());
  // Twelve frames are 1.5 s, past the bubble's single second, so it runs out while hidden.
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_EQ(Refill(), 0);
  EXPECT_EQ(talks().m_TalkList.size(), 1u);  // expired, still listed while hidden
  EXPECT_EQ(talks().m_TalkList[0]->m_aSprite.size, 0);
  talks().ShowAllTalk();
  EXPECT_TRUE(talks().IsMeshDirty());
  EXPECT_EQ(Refill(), 0);
  EXPECT_TRUE(talks().m_TalkList.empty());
}

TEST_F(HUDTalkTest, AFontChangeGivesGlyphsAndShadowsTheFontsCoordinates) {
  (*settings().TalkTitle)[0].Style = HudTitleAttribute::Effect::Shadow;
  HUDTalk& t = Show(hero, "ab" + Icon(sq_));
  Frame();
  // Fills the meshes before the font change, so the checks below start from a bubble that has been
  // drawn.
  talks().TryRenderTalk(*std::make_shared<render::CommandBuffer>());
  for (int i = 9; i < 13; ++i) t.m_aSprite[i]->uvLU = {-1, -1};  // stale coordinates
  const engine::Vector2 iconUv = t.m_aSprite[13]->uvLU;
  text::Font* font = HUDTitleBase::GetHUDTitleFont();
  talks().OnAllFontChanged(font);
  EXPECT_TRUE(talks().IsMeshDirty());
  for (int i = 9; i < 13; ++i) {
    text::GlyphRecord g;
    // Shadows carry the character of their glyph, so all four quads can be looked up in the font
    // the same way.
    ASSERT_TRUE(font->GetCharacterInfo(t.m_aSprite[i]->ch, g));
    EXPECT_EQ(t.m_aSprite[i]->uvLU, g.uvBottomLeft) << i;
    EXPECT_TRUE(t.m_aSprite[i]->hudMesh->IsDirty());
  }
  EXPECT_EQ(t.m_aSprite[13]->uvLU, iconUv);  // sprites keep theirs

  // A rebuilt texture of the title font reaches the bubbles by itself, titles or none.
  for (int i = 9; i < 13; ++i) t.m_aSprite[i]->uvLU = {-1, -1};
  const uint64_t layout = font->atlas().layoutVersion();
  std::string many;
  // 400 further characters are enough to make the font's atlas change its layout, which the
  // version check below confirms before any coordinates are compared.
  for (uint32_t c = 0x4E00; c < 0x4E00 + 400; ++c) engine::utf::AppendCodePoint(many, c);
  font->RequestCharactersInTexture(many);
  ASSERT_NE(font->atlas().layoutVersion(), layout);
  for (int i = 9; i < 13; ++i) {
    // Looked up again after the rebuild, since the record read earlier holds the old layout's
    // coordinates.
    text::GlyphRecord g;
    ASSERT_TRUE(font->GetCharacterInfo(t.m_aSprite[i]->ch, g));
    EXPECT_EQ(t.m_aSprite[i]->uvLU, g.uvBottomLeft) << i;
  }
}

TEST_F(HUDTalkTest, ABubbleShownOutOfTheGameIsPlacedOnceThereIsACamera) {
  // Shown while out of the game, the bubble has no camera to work out a screen position with, so
  // the first update after entering has to do it.
  HUDMesh::OnLeaveGame();
  HUDTalk& t = Show(hero, Icon(sq_));
  HUDMesh::OnEnterGame();
  Frame();
  const engine::Vector3 s = cam->WorldToScreenPoint(t.m_vPos);
  EXPECT_FLOAT_EQ(t.m_aSprite[9]->ScreenPos.x, s.x);
  EXPECT_FLOAT_EQ(t.m_aSprite[9]->ScreenPos.y, s.y);
  // The hero stands at height 0, so the bubble's height is the configured offset alone.
  EXPECT_FLOAT_EQ(t.m_vPos.y, settings().m_fTalkOffsetY);
}

}  // namespace
}  // namespace korvo::test
