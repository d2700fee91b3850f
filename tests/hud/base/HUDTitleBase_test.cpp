// The title base: quad creation, range shifts, the nine-slice fill with its fill fraction, the
// distance scale and clearing, on CPU-side quad data.
#include "hud/base/HUDTitleBase.h"

#include <gtest/gtest.h>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/text/Font.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

using engine::Color32;
using engine::Vector2;

// Helpers that read a quad's place and size from its corners. In these quads vecLU has the smaller
// y and vecLD the larger, so H comes out positive and the bottom row of a fill starts at y 0.
class HUDTitleBaseTest : public HudTest {
 protected:
  // Nine quads for a fill, as the owners create them.
  static void NineQuads(HUDTitleBase& t) {
    for (int i = 0; i < 9; ++i) t.PushSprite(kBar, 0, 0, 0, 0);
  }
  static float X(const HUDVertex* v) { return v->vecLU.x; }
  static float W(const HUDVertex* v) { return v->vecRU.x - v->vecLU.x; }
  static float Y(const HUDVertex* v) { return v->vecLU.y; }
  static float H(const HUDVertex* v) { return v->vecLD.y - v->vecLU.y; }
};

// The filled width is 100 times the fill, with the fill held to 0 to 1. At 0.5 it is 50, and the
// two 4-wide borders leave 42 for the middle. At 0.05 it is 5, too little for both borders, so the
// middle is 0, the left gets 1 and the right the remaining 4. At height 4 the top is 12 / 10 cut
// to 1 and the bottom gets 3.
TEST_F(HUDTitleBaseTest, BarFillsShrinkTheMiddleFirstAndThenTheBorders) {
  struct Case {
    float fill;
    int height;
    float L, Mw, R;  // column widths
    float B, Mh, T;  // row heights, bottom to top
  } cases[] = {
      {0.5f, 10, 4, 42, 4, 3, 4, 3}, {0.05f, 10, 1, 0, 4, 3, 4, 3},  // W 5 < 8: L = 4 * 5 / 20
      {0, 10, 0, 0, 0, 3, 4, 3},     {-1, 10, 0, 0, 0, 3, 4, 3},    {1.5f, 10, 4, 92, 4, 3, 4, 3},
      {1, 4, 4, 92, 4, 3, 0, 1},  // T + B 6 > 4: T = 3 * 4 / 10, B = 4 - T
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fill " << c.fill << " height " << c.height);
    HUDTitleBase t;
    // The scale must reach each quad's Scale and leave the corners alone, so the expected sizes
    // hold no factor of 2.
    t.m_fScale = 2;
    NineQuads(t);
    t.SlicedFill(kBar, 100, c.height, 0, c.fill);
    const float ws[3] = {c.L, c.Mw, c.R}, hs[3] = {c.B, c.Mh, c.T};
    const float xs[3] = {0, c.L, c.L + c.Mw}, ys[3] = {0, c.B, c.height - c.T};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        // Quads run left to right within a row, and rows run from the bottom up, so 0 is bottom
        // left, 4 the middle and 8 top right.
        const HUDVertex* v = t.m_aSprite[row * 3 + col];
        EXPECT_EQ(W(v), ws[col]) << row << "," << col;
        EXPECT_EQ(H(v), hs[row]) << row << "," << col;
        EXPECT_EQ(X(v), xs[col]) << row << "," << col;
        EXPECT_EQ(Y(v), ys[row]) << row << "," << col;
        EXPECT_EQ(v->Scale, 2);
      }
    t.ClearSprite();
  }
}

TEST_F(HUDTitleBaseTest, SlicesTakeTheirUvsFromTheOuterAndInnerRectangles) {
  HUDTitleBase t;
  NineQuads(t);
  t.SlicedFill(kBar, 100, 10, 0, 1);
  // Outer (16, 0, 20, 10) and inner (20, 3, 12, 4) of a 64 x 64 atlas, y up in uv.
  const float oL = 16 / 64.f, iL = 20 / 64.f, iR = 32 / 64.f, oR = 36 / 64.f;
  // Rectangles count y down from the top of the atlas, so each edge is flipped: the inner bottom
  // is 3 + 4 = 7 pixels down, or 1 - 7 / 64.
  const float oB = 1 - 10 / 64.f, iB = 1 - 7 / 64.f, iT = 1 - 3 / 64.f, oT = 1.f;
  const HUDVertex* bottomLeft = t.m_aSprite[0];
  EXPECT_FLOAT_EQ(bottomLeft->uvLU.x, oL);
  EXPECT_FLOAT_EQ(bottomLeft->uvLU.y, oB);
  EXPECT_FLOAT_EQ(bottomLeft->uvRD.x, iL);
  EXPECT_FLOAT_EQ(bottomLeft->uvRD.y, iB);
  const HUDVertex* middle = t.m_aSprite[4];
  EXPECT_FLOAT_EQ(middle->uvLU.x, iL);
  EXPECT_FLOAT_EQ(middle->uvRD.x, iR);
  EXPECT_FLOAT_EQ(middle->uvRD.y, iT);
  const HUDVertex* topRight = t.m_aSprite[8];
  EXPECT_FLOAT_EQ(topRight->uvRD.x, oR);
  EXPECT_FLOAT_EQ(topRight->uvRD.y, oT);
  EXPECT_EQ(topRight->clrLD, (Color32{255, 255, 255, 255}));
}

// A fill needs nine quads from its start index on. The quads begin as 16-wide icons, so any fill
// that went through would show as a changed width.
TEST_F(HUDTitleBaseTest, AFillWithAnUnknownSpriteOrTooFewQuadsChangesNothing) {
  HUDTitleBase t;
  for (int i = 0; i < 8; ++i) t.PushSprite(kIcon, 0, 0, 0, 0);
  t.SlicedFill(kBar, 100, 10, 0, 1);  // eight quads only
  t.SlicedFill(kBar, 100, 10, -1, 1);
  t.PushSprite(kIcon, 0, 0, 0, 0);
  t.SlicedFill(kBar, 100, 10, 1, 1);  // 1 + 9 > 9
  t.SlicedFill(77, 100, 10, 0, 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(W(t.m_aSprite[i]), 16) << i;
}

TEST_F(HUDTitleBaseTest, PushedQuadsCarryTheAnchorScaleColoursAndShadowMove) {
  HUDTitleBase t;
  t.m_vPos = {1, 2, 3};
  t.m_vScreenPos = {4, 5};
  t.m_fScale = 1.5f;
  HUDVertex* icon = t.PushSprite(kIcon, 0, 0, 7, 8);
  EXPECT_EQ(icon->WorldPos, (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(icon->ScreenPos, (Vector2{4, 5}));
  EXPECT_EQ(icon->Offset, (Vector2{7, 8}));
  EXPECT_EQ(icon->Scale, 1.5f);
  EXPECT_EQ(icon->width, 16);
  EXPECT_EQ(icon->AtlasID, 1);

  text::GlyphRecord g;
  g.minX = 0, g.maxX = 10, g.minY = 0, g.maxY = 20;
  const Color32 lu{1, 0, 0, 255}, ld{2, 0, 0, 255}, ru{3, 0, 0, 255}, rd{4, 0, 0, 255};
  HUDVertex* ch = t.PushChar(g, u'字', 0, 0, lu, ld, ru, rd);
  EXPECT_EQ(ch->ch, u'字');
  EXPECT_EQ(ch->AtlasID, 0);
  EXPECT_EQ(ch->clrLU, lu);
  EXPECT_EQ(ch->clrLD, ld);
  EXPECT_EQ(ch->clrRU, ru);
  EXPECT_EQ(ch->clrRD, rd);
  EXPECT_EQ(ch->Scale, 1.5f);
  HUDVertex* shadow = t.PushShadow(g, u'字', 0, 0, {0, 0, 0, 128}, 1, -1);
  EXPECT_EQ(shadow->Move, (Vector2{1, -1}));
  EXPECT_EQ(shadow->clrRU, (Color32{0, 0, 0, 128}));
  EXPECT_EQ(t.m_aSprite.size, 3);

  // Shifts: a 20-high glyph centred on 0 moves down by 10; aligned down it hangs from 30.
  t.OffsetXY(1, 2, 5, 0);
  // Ranges are start and end with the end left out, so 1 to 2 touches the character alone. Its y
  // is 0 - 20 / 2 = -10.
  EXPECT_EQ(ch->Offset, (Vector2{5, -10}));
  t.AlignDown(2, 3, 0, 30);
  // The bottom edge goes to 30, so the 20-high glyph gets an offset of 30 - 20 = 10.
  EXPECT_EQ(shadow->Offset, (Vector2{0, 10}));
  t.Offset(0, 99, 1, 1);  // clamped to the list
  // Offset adds to what is there, so the icon goes from (7, 8) to (8, 9).
  EXPECT_EQ(icon->Offset, (Vector2{8, 9}));
  t.SetScale(3);
  EXPECT_EQ(shadow->Scale, 3);
}

// The reciprocal of the scale is what runs evenly with distance, from 0.8 at 6.5 to 0.1 at 40, and
// it is flat outside that range. Halfway, at 23.25, it is 0.45, hence 1 / 0.45.
TEST_F(HUDTitleBaseTest, TheDistanceScaleRunsFromNearToFar) {
  struct Case {
    float distance, scale;
  } cases[] = {{0, 1.25f}, {6.5f, 1.25f}, {23.25f, 1 / 0.45f}, {40, 10}, {500, 10}};
  HUDTitleBase t;
  t.m_vPos = {0, 0, 0};
  for (const Case& c : cases) {
    t.CaleCameraScale({0, 0, -c.distance});
    EXPECT_NEAR(t.m_fScale, c.scale, 1e-4) << c.distance;
  }
}

TEST_F(HUDTitleBaseTest, ClearingTakesQuadsOutOfTheirMeshesAndBackToThePool) {
  HUDTitleBase t;
  HUDMesh mesh;
  mesh.SetAtlasID(1);
  for (int i = 0; i < 3; ++i) {
    HUDVertex* v = t.PushSprite(kIcon, 0, 0, 0, 0);
    mesh.PushHUDVertex(v);
    // The link back to the mesh is set by hand here; the title's quads are tied to their mesh
    // through it.
    v->hudMesh = &mesh;
  }
  mesh.UpdateLogic();
  t.m_vPos = {0, 1, 0};
  // Copies the new anchor into quads already in a mesh and marks that mesh dirty.
  t.OnChangeScreenPos();
  EXPECT_TRUE(mesh.IsDirty());
  EXPECT_EQ(mesh.m_SpriteVertex[2]->WorldPos, (engine::Vector3{0, 1, 0}));
  t.ClearSprite();
  EXPECT_EQ(t.m_aSprite.size, 0);
  // Exactly 3 also requires that the pool held no free quads when the case began.
  EXPECT_EQ(HUDVertex::Pool().m_nInvalidCount, 3);
  // The sprite count is read after another update, which lets the mesh settle the removals first.
  mesh.UpdateLogic();
  EXPECT_EQ(mesh.SpriteNumb(), 0);
}

TEST_F(HUDTitleBaseTest, TheTitleFontIsTheBuiltInCjkFontLoadedOnce) {
  text::Font* font = HUDTitleBase::GetHUDTitleFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->name(), "Font/huakang");
  EXPECT_TRUE(font->HasCharacter(U'血'));
  EXPECT_TRUE(font->HasCharacter(U'A'));
  // The same pointer on the second call shows that the font is kept, not loaded again.
  EXPECT_EQ(HUDTitleBase::GetHUDTitleFont(), font);
}

}  // namespace
}  // namespace korvo::test
