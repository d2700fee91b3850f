// Overhead title layout on CPU-side quad data: line stacking, alignment inside a line, line
// heights, the meridian number, the health bar, outlines, the entry limit, lines added to a
// title that is already drawn, and the move check.
#include "hud/title/HUDTitleInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDRender.h"
#include "hud/mesh/HUDShaders.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/DataTexture.h"
#include "platform/render/Material.h"
#include "platform/text/Font.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

using engine::Vector2;
using T = HUDTilteType;

// The tests build titles line by line, each line between BeginTitle and EndTitle, and read the
// results from the entries in m_TitleLine and the quads in m_aSprite. An entry owns the quads from
// m_nStart up to m_nEnd, and their Offset is the place relative to the title's anchor, with x
// centred on 0 and y growing upward. Most tests need no mesh at all. Those about drawn titles put
// the quads into an HUDRender by hand and set m_bInitHUDMesh, after which the title keeps its
// meshes up to date itself.
class HUDTitleInfoTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // The names give the size that matters to a test: w80 is 80 wide and h20 is 20 high, so
    // expected offsets can be worked out from them.
    for (auto [name, w, h] :
         {std::tuple{"w80", 80, 10}, std::tuple{"w50", 50, 10}, std::tuple{"h20", 10, 20},
          std::tuple{"h40", 10, 40}, std::tuple{"h64", 10, 64}, std::tuple{"d2", 12, 16}})
      ids_[name] =
          AddSprite(name, {0, 0, float(w), float(h)}, {0, 0, float(w), float(h)}).m_nNameID;
    HudSetting& s = engine::Context::Current().Slot<HudSetting>();
    s.InitDefaults();
    s.m_nBloodBk = kIcon;
    s.m_nBloodRed = kBar;
    // Four pixels more than the bar in both directions, which leaves a rim of 2 px around it.
    s.m_nBloodBkWidth = 104;
    s.m_nBloodBkHeight = 14;
    s.m_nBloodWidth = 100;
    s.m_nBloodHeight = 10;
    s.MeridianPic = std::make_shared<std::array<int32_t, 10>>();
    // Every digit starts with the 12 x 16 sprite, and digit 0 is then replaced, so the width of a
    // number depends on its digits.
    s.MeridianPic->fill(ids_["d2"]);
    (*s.MeridianPic)[0] = kIcon;  // 0 is 16 wide, every other digit 12
    Style(T::Blood).LineGap = 3;
    Style(T::PlayerPrestige).AlignType = HUDAlignType::align_left;
    Style(T::PlayerPrestige).CharGap = 2;
  }

  // Gives the live first attribute of a type, the one used by entries pushed with colour 0. Tests
  // change it before pushing, because the push already lays the entry out with it.
  static HudTitleAttribute& Style(T type) {
    return (*HudSetting::Instance().TitleSets[static_cast<size_t>(type)].m_pData)[0];
  }
  // A name that was never added would be inserted with id 0 instead of failing, so a new test has
  // to register its sprite in SetUp first.
  int Id(const char* name) { return ids_[name]; }
  // Gives the offset of an entry's first quad unless told otherwise. For outlined text that first
  // quad is a shadow and not the glyph.
  static Vector2 OffsetOf(const HUDTitleInfo& t, int entry, int quad = 0) {
    return t.m_aSprite[t.m_TitleLine[static_cast<size_t>(entry)]->m_nStart + quad]->Offset;
  }

  std::map<std::string, int> ids_;
};

TEST_F(HUDTitleInfoTest, LinesStackUpwardFromTheBar) {
  HUDTitleInfo t;
  t.BeginTitle();
  t.PushBlood(HUDBloodType::Blood_Red, 0.5f);
  t.EndTitle();
  t.BeginTitle();
  t.PushIcon(T::PlayerName, kIcon);  // 16 x 8
  t.EndTitle();
  t.BeginTitle();
  t.PushIcon(T::PlayerDesignation, Id("h20"));
  t.EndTitle();
  EXPECT_EQ(t.m_nLines, 3);
  // Bar line: 10 high, gap 3; the name line's middle at 10 + 3 + 8 / 2.
  EXPECT_EQ(OffsetOf(t, 1), (Vector2{-8, 17 - 4}));
  // The designation line above it: 10 + 3 + 8 + 0 + 20 / 2.
  EXPECT_EQ(OffsetOf(t, 2), (Vector2{-5, 31 - 10}));
  // The third line starts at 10 + 3 + 8 = 21 and is 20 high, so the next one would start at 41.
  EXPECT_FLOAT_EQ(t.m_fLineOffsetY, 41);
  // The bar: background centred on the 100-wide bar, the fill half of it, all centred on 0.
  EXPECT_EQ(t.m_TitleLine[0]->m_nEnd - t.m_TitleLine[0]->m_nStart, 10);
  EXPECT_EQ(OffsetOf(t, 0), (Vector2{-2 - 50, 5 - 14 / 2}));
  EXPECT_EQ(t.GetBloodType(), HUDBloodType::Blood_Red);
  // Skips the background and takes the fifth of nine slices, the one in the centre that stretches.
  HUDVertex* middle = t.m_aSprite[1 + 4];
  // The end slices take 8 px together whatever the value, so the centre gets 50 - 8 = 42 at half
  // and 100 - 8 = 92 when full.
  EXPECT_EQ(middle->vecRU.x - middle->vecLU.x, 42);
  // Changes the existing quads in place, which is why the pointer taken above can be read again.
  t.SetBloodPos(1);
  EXPECT_EQ(middle->vecRU.x - middle->vecLU.x, 92);
}

TEST_F(HUDTitleInfoTest, SideEntriesSitBesideTheCentredOne) {
  HUDTitleInfo t;
  t.BeginTitle();
  t.PushIcon(T::PlayerName, Id("w80"));
  t.PushIcon(T::PlayerPrestige, Id("w50"));
  t.EndTitle();
  // The name keeps the centre although another entry shares its line. The left-aligned icon ends
  // one gap of 2 before the name's left edge at -40, which puts it at -92.
  EXPECT_EQ(OffsetOf(t, 1).x, -40 - 50 - 2);
  EXPECT_EQ(OffsetOf(t, 0).x, -40);
}

TEST_F(HUDTitleInfoTest, LineHeightsFollowIconsAndTheLockedMinimum) {
  // The same setting works in opposite directions: it is added for an icon pushed alone, 64 + 4 =
  // 68, and taken off for one inside a text.
  Style(T::HeadIcon).SpriteReduceHeight = 4;
  // A lower bound and not a fixed height: an icon of 20 is raised to 30, while one of 40 keeps its
  // 40.
  Style(T::PlayerCorp).LockMaxHeight = 30;
  struct Case {
    T type;
    const char* sprite;
    float height;
  } cases[] = {{T::HeadIcon, "h64", 68}, {T::PlayerCorp, "h20", 30}, {T::PlayerCorp, "h40", 40}};
  for (const Case& c : cases) {
    HUDTitleInfo t;
    t.BeginTitle();
    t.PushIcon(c.type, Id(c.sprite));
    // Read before EndTitle, while the line is still open and its height is still the current one.
    EXPECT_EQ(t.m_fCurLineHeight, c.height) << c.sprite;
  }
  // Inline in a text the same icon counts 64 - 4, at least the font's line height.
  HUDTitleInfo t;
  t.BeginTitle();
  t.PushTitle("[4#" + std::to_string(Id("h64")) + ";0;0]", T::HeadIcon, 0);
  const int fontLine = HUDTitleBase::GetHUDTitleFont()->lineHeight();
  EXPECT_EQ(t.m_TitleLine[0]->m_nHeight, std::max(60, fontLine));
  // No visible characters: the width is minus one gap.
  Style(T::PetName).CharGap = 3;
  t.PushTitle("", T::PetName, 0);
  // Each character adds its width and a gap, and one gap is taken off at the end, so with no
  // characters only the minus 3 remains.
  EXPECT_EQ(t.m_TitleLine[1]->m_fWidth, -3);
}

TEST_F(HUDTitleInfoTest, OutlinedTextPutsFourShadowsBeforeEachGlyph) {
  HudTitleAttribute& s = Style(T::PlayerName);
  s.Style = HudTitleAttribute::Effect::Outline;
  s.OffsetX = s.OffsetY = 1;
  s.clrShadow = {0, 0, 0, 255};
  s.clrLeftUp = s.clrLeftDown = s.clrRightUp = s.clrRightDown = {1, 0.5f, 0, 1};
  HUDTitleInfo t;
  t.BeginTitle();
  t.PushTitle("A[00FF00]B", T::PlayerName, 0);
  t.EndTitle();
  // Two glyphs with four shadows and themselves make ten quads. The colour tag makes none and is
  // left out of the valid text too.
  ASSERT_EQ(t.m_aSprite.size, 10);
  EXPECT_EQ(t.m_TitleLine[0]->m_szValidText, "AB");
  const Vector2 moves[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.m_aSprite[i]->Move, moves[i]);
    EXPECT_EQ(t.m_aSprite[i]->clrLU, (engine::Color32{0, 0, 0, 255}));
  }
  // Quads 0 to 3 are the shadows of A, 4 is A itself, and 9 closes the group of B in the same way.
  EXPECT_EQ(t.m_aSprite[4]->ch, u'A');
  EXPECT_EQ(t.m_aSprite[4]->clrRD, (engine::Color32{255, 128, 0, 255}));  // 127.5 to even
  EXPECT_EQ(t.m_aSprite[9]->clrRD, (engine::Color32{0, 255, 0, 255}));    // from the mark-up
  // The glyphs follow each other: B starts where A's quad ends.
  EXPECT_EQ(t.m_aSprite[9]->Offset.x - t.m_aSprite[4]->Offset.x, t.m_aSprite[4]->width);
}

TEST_F(HUDTitleInfoTest, TheMeridianNumberReusesItsQuadsAndSitsOnTop) {
  HUDTitleInfo t;
  t.ShowMeridianNumber(5);  // no entry yet: nothing, and no line is counted
  // Index 0 stands for no number. The number can therefore never be the first entry, and an empty
  // title has nowhere to put it.
  EXPECT_EQ(t.m_nMeridianIndex, 0);
  EXPECT_EQ(t.m_nLines, 0);
  t.BeginTitle();
  t.PushIcon(T::PlayerName, kIcon);
  t.EndTitle();
  const float top = t.m_fLineOffsetY;
  t.ShowMeridianNumber(120);
  ASSERT_EQ(t.m_nMeridianIndex, 1);
  EXPECT_EQ(t.m_nLines, 2);
  // The number sits on top of the title without taking up room, so lines added later start where
  // they would have without it.
  EXPECT_EQ(t.m_fLineOffsetY, top);  // the next line does not move up
  const HUDTilteLine& e = *t.m_TitleLine[1];
  EXPECT_EQ(e.m_nEnd - e.m_nStart, 3);
  // The digits 1 and 2 are 12 wide and 0 is 16, so the number is 40 wide and its first digit
  // starts at -20.
  EXPECT_EQ(e.m_fWidth, 12 + 12 + 16);
  HUDVertex* first = t.m_aSprite[e.m_nStart];
  EXPECT_EQ(first->Offset, (Vector2{-20, top + 8 - 8}));

  // Going from three digits to one must give two quads back to the pool and keep the first one in
  // use.
  const int freeBefore = HUDVertex::Pool().m_nInvalidCount;
  t.ShowMeridianNumber(7);
  EXPECT_EQ(e.m_nEnd - e.m_nStart, 1);
  EXPECT_EQ(t.m_aSprite[e.m_nStart], first);
  EXPECT_EQ(HUDVertex::Pool().m_nInvalidCount, freeBefore + 2);
  EXPECT_EQ(first->Offset, (Vector2{-6, top + 8 - 8}));  // laid out afresh, not shifted twice
  // Setting the same number again must not add the centring shift to an offset that already has
  // it.
  t.ShowMeridianNumber(7);
  EXPECT_EQ(first->Offset, (Vector2{-6, top}));
  // A negative number is stored and shown as 0, whose digit is the one with the separate sprite.
  t.ShowMeridianNumber(-4);
  EXPECT_EQ(t.m_nMeridianNumb, 0);
  EXPECT_EQ(first->SpriteID, kIcon);

  // Takes away the entry, its line and its quads together, leaving the title as it was before the
  // number.
  t.HideMeridianNumber();
  EXPECT_EQ(t.m_nTitleNumb, 1);
  EXPECT_EQ(t.m_nLines, 1);
  EXPECT_EQ(t.m_aSprite.size, 1);
  // A head icon as the first entry is no meridian number.
  HUDTitleInfo icon;
  // This icon has index 0, the same value that stands for no number, so hiding must not take it
  // for one.
  icon.BeginTitle();
  icon.PushIcon(T::HeadIcon, kIcon);
  icon.EndTitle();
  icon.HideMeridianNumber();
  EXPECT_EQ(icon.m_nTitleNumb, 1);
}

TEST_F(HUDTitleInfoTest, AFullTitleIgnoresFurtherEntries) {
  HUDTitleInfo t;
  t.BeginTitle();
  // The entries past the tenth are dropped without making quads, and so are the bar, the text and
  // the number that follow.
  for (int i = 0; i < 12; ++i) t.PushIcon(T::HeadIcon, kIcon);
  t.PushBlood(HUDBloodType::Blood_Red, 1);
  t.PushTitle("x", T::PlayerName, 0);
  t.EndTitle();
  EXPECT_EQ(t.m_nTitleNumb, 10);
  EXPECT_EQ(t.m_aSprite.size, 10);
  t.ShowMeridianNumber(3);
  EXPECT_EQ(t.m_nMeridianIndex, 0);
  EXPECT_EQ(t.m_nLines, 1);
}

TEST_F(HUDTitleInfoTest, ALineAddedToADrawnTitleGoesIntoItsMeshesAtOnce) {
  HUDRender render;
  HUDTitleInfo t;
  t.m_pHudRender = &render;
  t.BeginTitle();
  t.PushIcon(T::PlayerName, kIcon);
  t.EndTitle();
  // Does by hand what puts a title into its meshes: each quad is pushed to the mesh of its atlas
  // and remembers that mesh.
  for (int i = 0; i < t.m_aSprite.size; ++i) {
    HUDVertex* v = t.m_aSprite[i];
    HUDMesh* mesh = render.QueryMesh(v->AtlasID);
    mesh->PushHUDVertex(v);
    v->hudMesh = mesh;
  }
  // From here on the title counts as drawn, so EndTitle must put the quads of a new line into the
  // meshes itself.
  t.m_bInitHUDMesh = true;
  render.FillMesh();
  t.BeginTitle();
  t.PushIcon(T::PlayerDesignation, Id("h20"));
  t.EndTitle();
  HUDVertex* added = t.m_aSprite[1];
  ASSERT_NE(added->hudMesh, nullptr);
  EXPECT_TRUE(added->hudMesh->IsDirty());
  render.FillMesh();
  EXPECT_EQ(render.QueryMesh(1)->SpriteNumb(), 2);

  // Hiding takes the quads out of the meshes but keeps them and the entries; only Clear drops
  // those.
  t.ShowTitle(false);
  EXPECT_FALSE(t.m_bInitHUDMesh);
  EXPECT_EQ(added->hudMesh, nullptr);
  t.Clear();
  EXPECT_EQ(t.m_nTitleNumb, 0);
  EXPECT_EQ(t.m_aSprite.size, 0);
}

// A moving title rewrites only its anchor table entry (and the material's camera scales); a
// full refill from the quads themselves must give the same bits, also after the title's layout,
// bar and camera scale changed between moves.
TEST_F(HUDTitleInfoTest, MovesRewriteTheMeshesAsAFullRefillWould) {
  Style(T::PlayerName).Style = HudTitleAttribute::Effect::Outline;
  Style(T::PlayerName).OffsetX = Style(T::PlayerName).OffsetY = 1;
  auto& obj = engine::SceneObject::Create("hero");
  HUDRender render;
  HUDTitleInfo t;
  t.m_tf = &obj.GetTransform();
  t.m_pHudRender = &render;
  t.BeginTitle();
  t.PushBlood(HUDBloodType::Blood_Red, 0.6f);
  t.EndTitle();
  t.BeginTitle();
  t.PushTitle("字a", T::PlayerName, 0);
  t.PushIcon(T::PlayerPrestige, kIcon);
  t.EndTitle();
  for (int i = 0; i < t.m_aSprite.size; ++i) {
    HUDVertex* v = t.m_aSprite[i];
    // Atlas id 0 marks glyph quads, which belong to the font's mesh and not to a sprite atlas.
    HUDMesh* mesh = v->AtlasID == 0 ? render.FontMesh(HUDTitleBase::GetHUDTitleFont())
                                    : render.QueryMesh(v->AtlasID);
    mesh->PushHUDVertex(v);
    v->hudMesh = mesh;
  }
  t.m_bInitHUDMesh = true;
  // Places the title before the first fill, so the anchor table starts from a real position.
  t.ApplyMove(true, {0, 0, -5});
  render.FillMesh();
  ASSERT_EQ(render.m_ValidList.size, 2);

  struct Step {
    engine::Vector3 pos;
    float cameraScale;
    bool addLine, refillBar;
  } steps[] = {{{1, 0, 3}, 0.8f, false, false},
               {{2.5f, 0.25f, 7}, 1.37f, false, false},
               {{-3, 0, 20}, 1.37f, true, false},
               {{-3.3f, 0, 21}, 0.9f, false, true},
               {{0.1f, 0, 40}, 0.9f, false, false},
               // Past the far distance the scale stays: only the positions are rewritten.
               {{6, 0, 70}, 0.9f, false, false},
               {{-6, 1, 70}, 0.9f, false, false},
               {{-6, 1, 75}, 1.37f, false, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.pos.z);
    HUDMesh::s_fCameraScaleX() = HUDMesh::s_fCameraScaleY() = step.cameraScale;
    if (step.addLine) {
      t.BeginTitle();
      t.PushTitle("b字", T::PlayerName, 0);
      t.EndTitle();
      // Adding a line makes the meshes dirty. They are filled before the move, so that a dirty
      // mesh found after it can only come from the move.
      render.FillMesh();
    }
    if (step.refillBar) {
      t.SetBloodPos(0.2f);
      render.FillMesh();
    }
    obj.GetTransform().SetPosition(step.pos);
    EXPECT_TRUE(t.ApplyMove(false, {0, 0, -5}));
    // A move may touch the anchor entry only. A dirty mesh would mean that every quad is written
    // again for each step of a character.
    for (int m = 0; m < render.m_ValidList.size; ++m) ASSERT_FALSE(render.m_ValidList[m]->mDirty);
    render.FillMesh();
    for (int m = 0; m < render.m_ValidList.size; ++m) {
      HUDMesh& mesh = *render.m_ValidList[m];
      const size_t n = static_cast<size_t>(mesh.SpriteNumb()) * 4;
      // These are copies because the forced refill below writes into the same buffers, and
      // comparing a buffer with itself would prove nothing.
      const std::vector<engine::Vector3> pos(mesh.mVerts.buffer->begin(),
                                             mesh.mVerts.buffer->begin() + n);
      const std::vector<Vector2> off(mesh.mOffset.buffer->begin(),
                                     mesh.mOffset.buffer->begin() + n);
      const std::vector<Vector2> moves(mesh.mMoves.buffer->begin(),
                                       mesh.mMoves.buffer->begin() + n);
      const std::vector<Vector2> refs(mesh.mAnchorRefs.buffer->begin(),
                                      mesh.mAnchorRefs.buffer->begin() + n);
      // The title's quads hang on one table entry, which holds where the title is now.
      ASSERT_EQ(mesh.mAnchorEntries.size, 1) << m;
      const engine::Vector4 entry = mesh.mAnchorTable->texels()[0];
      EXPECT_EQ((engine::Vector3{entry.x, entry.y, entry.z}), t.m_vPos);
      EXPECT_EQ(entry.w, t.m_anchor.Scale);
      // The camera scale reaches the shader through the material, so a change of it needs no
      // vertex to be rewritten.
      EXPECT_EQ(mesh.m_mat->GetVector(korvo::kHUDCameraScale).x, step.cameraScale);
      // Marks the mesh for a full rewrite, which UpdateLogic then does from the quads alone.
      mesh.VertexDirty();
      mesh.UpdateLogic();
      // Compares bits and not values with a tolerance, so the short way and the full one have to
      // agree exactly.
      EXPECT_EQ(0, std::memcmp(pos.data(), mesh.mVerts.buffer->data(), n * sizeof pos[0])) << m;
      EXPECT_EQ(0, std::memcmp(off.data(), mesh.mOffset.buffer->data(), n * sizeof off[0])) << m;
      EXPECT_EQ(0, std::memcmp(moves.data(), mesh.mMoves.buffer->data(), n * sizeof off[0])) << m;
      EXPECT_EQ(0, std::memcmp(refs.data(), mesh.mAnchorRefs.buffer->data(), n * sizeof off[0]))
          << m;
      EXPECT_EQ(0, std::memcmp(&entry, mesh.mAnchorTable->texels(), sizeof entry)) << m;
    }
  }
}

TEST_F(HUDTitleInfoTest, ATitleThatBarelyMovedKeepsItsQuadsAndMoveTime) {
  auto& obj = engine::SceneObject::Create("hero");
  obj.GetTransform().SetPosition({1, 0, 10});
  HUDTitleInfo t;
  t.m_tf = &obj.GetTransform();
  t.BeginTitle();
  t.PushIcon(T::PlayerName, kIcon);
  t.EndTitle();
  t.m_bInitHUDMesh = true;
  EXPECT_FALSE(t.ApplyMove(true, {0, 0, 0}));  // the camera moved: placed, not "moving"
  EXPECT_FLOAT_EQ(t.m_vPos.y, 0.5f);           // raised by the title offset
  EXPECT_FLOAT_EQ(t.m_aSprite[0]->AnchorPos().y, 0.5f);
  // A value engine time does not take, so any later change shows that the title was counted as
  // moving.
  t.m_fLastMoveTime = -1;
  // A shift of 0.002 is below the limit for a move, so the anchor stays at 1; the step to 1.1 is
  // above it and is taken over.
  obj.GetTransform().SetPosition({1.002f, 0, 10});
  EXPECT_FALSE(t.ApplyMove(false, {0, 0, 0}));
  EXPECT_EQ(t.m_fLastMoveTime, -1);
  EXPECT_FLOAT_EQ(t.m_aSprite[0]->AnchorPos().x, 1);
  obj.GetTransform().SetPosition({1.1f, 0, 10});
  EXPECT_TRUE(t.ApplyMove(false, {0, 0, 0}));
  EXPECT_NE(t.m_fLastMoveTime, -1);
  EXPECT_FLOAT_EQ(t.m_aSprite[0]->AnchorPos().x, 1.1f);
  t.m_bIsMain = true;
  // The character has not moved since the last call, yet the new offset has to arrive: 0.5 from
  // the settings and 1 from here make 1.5.
  t.SetOffsetY(1);
  t.ApplyMove(false, {0, 0, 0});
  // Titles are drawn far to near, so a distance far below zero puts the main character's title
  // last, on top of the others.
  EXPECT_LT(t.m_fDistToCamera, -900);
  EXPECT_FLOAT_EQ(t.m_vPos.y, 1.5f);
}

TEST_F(HUDTitleInfoTest, AfterTheFontTextureWasRebuiltGlyphQuadsTakeTheNewUvs) {
  HUDTitleInfo t;
  t.BeginTitle();
  t.PushTitle("字", T::PlayerName, 0);
  t.EndTitle();
  text::Font& font = *HUDTitleBase::GetHUDTitleFont();
  // Enough new glyphs to make the atlas grow and repack.
  const uint64_t layout = font.atlas().layoutVersion();
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c) {
    // Writes the three bytes of UTF-8 that hold for this whole range: U+4E00 becomes E4 B8 80. The
    // fourth place in the buffer is not used.
    char buf[4] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    many.append(buf, 3);
  }
  font.RequestCharactersInTexture(many);
  ASSERT_NE(font.atlas().layoutVersion(), layout);
  // The title belongs to no batch here, so it is told of the new layout directly.
  t.RebuildCharUV(font);
  text::GlyphRecord g;
  ASSERT_TRUE(font.GetCharacterInfo(U'字', g));
  // The quad's LU corner takes the glyph's bottom left and RD its top right, because y grows
  // upward in the quad.
  EXPECT_EQ(t.m_aSprite[0]->uvLU, g.uvBottomLeft);
  EXPECT_EQ(t.m_aSprite[0]->uvRD, g.uvTopRight);
}

}  // namespace
}  // namespace korvo::test
