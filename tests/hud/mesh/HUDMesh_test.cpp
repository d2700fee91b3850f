// The CPU side of the HUD batches, checked exactly: the quad pool, quad set-up, what a rebuild
// writes into the vertex arrays (anchors, uvs, scaled offsets, colours in their own order),
// how the arrays and indices grow (a shared 16-bit quad list up to its size, the mesh's own
// 32-bit list past it), what is uploaded and drawn, and erasing quads.
#include <gtest/gtest.h>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/render/Mesh.h"
#include "platform/text/Font.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

using engine::Color32;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;

// Compares each component with float tolerance, since uvs and offsets are computed values; i tells
// which vertex failed.
void ExpectVec(Vector2 got, Vector2 want, const char* what, int i) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what << " " << i;
  EXPECT_FLOAT_EQ(got.y, want.y) << what << " " << i;
}

class HUDMeshTest : public HudTest {};

TEST_F(HUDMeshTest, QuadsComeFromOneFreeListAndKeepTheirIds) {
  HUDVertex* a = HUDVertex::QueryVertex();
  HUDVertex* b = HUDVertex::QueryVertex();
  EXPECT_EQ(a->ID(), 1);
  EXPECT_EQ(b->ID(), 2);
  a->width = 7;
  HUDVertex::ReleaseVertex(a);
  HUDVertex::ReleaseVertex(b);
  HUDVertex::ReleaseVertex(nullptr);
  HUDVertex::ReleaseVertex(a);  // a second release changes nothing
  EXPECT_EQ(HUDVertex::Pool().m_nInvalidCount, 2);
  // Last released, first reused; fields stay as they were.
  HUDVertex* c = HUDVertex::QueryVertex();
  EXPECT_EQ(c, b);
  EXPECT_EQ(c->m_pNext, nullptr);
  EXPECT_EQ(HUDVertex::QueryVertex()->width, 7);
  EXPECT_EQ(HUDVertex::QueryVertex()->ID(), 3);
  EXPECT_EQ(HUDVertex::Pool().m_nInvalidCount, 0);
}

TEST_F(HUDMeshTest, ThePoolStartsAfreshWithEveryContext) {
  HUDVertex::QueryVertex();
  RestartContext();
  EXPECT_EQ(HUDVertex::Pool().m_nVertexID, 0);
  EXPECT_EQ(HUDVertex::QueryVertex()->ID(), 1);
}

// The width is normally the larger of the glyph width and the ink width maxX - minX: 12 - (-1) =
// 13 beats 10, and 15 beats 12. In the second case both are 10, short of maxX 12, and the result
// is 14, which equals maxX + minX.
TEST_F(HUDMeshTest, GlyphQuadsTakeTheirWidthCornersAndUvsFromTheGlyph) {
  struct Case {
    int glyphWidth, minX, maxX, width;
  } cases[] = {{10, -1, 12, 13}, {10, 2, 12, 14}, {12, 0, 12, 12}, {15, 0, 12, 15}};
  for (const Case& c : cases)
    EXPECT_EQ(HUDVertex::GetCharWidth(c.glyphWidth, c.minX, c.maxX), c.width)
        << c.glyphWidth << " " << c.minX << " " << c.maxX;

  text::GlyphRecord g;
  g.minX = -1, g.maxX = 9, g.minY = -3, g.maxY = 12;
  g.uvBottomLeft = {0.1f, 0.2f}, g.uvBottomRight = {0.3f, 0.2f};
  g.uvTopLeft = {0.1f, 0.6f}, g.uvTopRight = {0.3f, 0.6f};
  HUDVertex* v = HUDVertex::QueryVertex();
  // These values play the leftovers of a recycled quad. InitChar has to reset both, or a glyph
  // would be drawn three times too large and filed under atlas 5.
  v->Scale = 3, v->AtlasID = 5;
  v->InitChar(g);
  EXPECT_EQ(v->width, 10);  // ink width 10 >= maxX 9
  EXPECT_EQ(v->height, 15);
  EXPECT_EQ(v->AtlasID, 0);
  EXPECT_EQ(v->Scale, 1);
  ExpectVec(v->vecRU, {9, -3}, "RU", 0);
  ExpectVec(v->vecRD, {9, 12}, "RD", 0);
  ExpectVec(v->vecLD, {-1, 12}, "LD", 0);
  ExpectVec(v->vecLU, {-1, -3}, "LU", 0);
  // Corner names and uv names run opposite ways: the U corners lie at minY and take the glyph's
  // bottom uvs, the D corners lie at maxY and take the top ones. Swapping either pair alone would
  // flip the glyph.
  ExpectVec(v->uvRU, g.uvBottomRight, "uvRU", 0);
  ExpectVec(v->uvRD, g.uvTopRight, "uvRD", 0);
  ExpectVec(v->uvLD, g.uvTopLeft, "uvLD", 0);
  ExpectVec(v->uvLU, g.uvBottomLeft, "uvLU", 0);
}

TEST_F(HUDMeshTest, SpriteQuadsCutTheirUvsFromTheAtlasAndUnknownSpritesDrawNothing) {
  // The atlas rectangle is in pixels counted from the top, while v counts from the bottom. In a 64
  // by 64 texture x runs from 16/64 = 0.25 to 36/64, and rows 0 to 10 become v from 1 - 10/64 up
  // to 1.
  const Rect tex = HUDVertex::ConvertToTexCoords({16, 0, 20, 10}, 64, 64);
  EXPECT_FLOAT_EQ(tex.xMin(), 0.25f);
  EXPECT_FLOAT_EQ(tex.xMax(), 36.f / 64);
  EXPECT_FLOAT_EQ(tex.yMin(), 1 - 10.f / 64);
  EXPECT_FLOAT_EQ(tex.yMax(), 1);
  // A texture without width or height cannot be divided by, so the rectangle comes back unchanged.
  for (auto [w, h] : {std::pair{0, 64}, std::pair{64, 0}})
    EXPECT_EQ(HUDVertex::ConvertToTexCoords({1, 2, 3, 4}, w, h), (Rect{1, 2, 3, 4}));

  AddSprite("odd", {0, 0, 10.4f, 5.5f}, {0, 0, 1, 1});  // id 4
  HUDVertex* v = HUDVertex::QueryVertex();
  v->SpriteID = 4;
  // A size of zero or less means the sprite's own size, rounded to whole pixels: 10.4 gives 10 and
  // 5.5 gives 6.
  v->InitSprite(0, -1);
  EXPECT_EQ(v->AtlasID, 1);
  EXPECT_EQ(v->width, 10);
  EXPECT_EQ(v->height, 6);
  v->SpriteID = kBar;
  // The two sizes are decided separately: the width of 30 is taken as asked, and the height falls
  // back to the sprite's 10. The uvs below stay those of the full sprite, so the picture is
  // stretched and not cut.
  v->InitSprite(30, 0);
  EXPECT_EQ(v->width, 30);
  EXPECT_EQ(v->height, 10);
  ExpectVec(v->vecRD, {30, 10}, "RD", 0);
  ExpectVec(v->vecLU, {0, 0}, "LU", 0);
  ExpectVec(v->uvRU, {tex.xMax(), tex.yMin()}, "uvRU", 0);
  ExpectVec(v->uvLD, {tex.xMin(), tex.yMax()}, "uvLD", 0);
  EXPECT_EQ(v->clrLD, (Color32{255, 255, 255, 255}));

  // A texture-coordinate atlas is used as stored.
  atlas().m_Coordinates = UITexAtlas::Coordinates::TexCoords;
  // No division and no flip applies here: the RD corner is simply x + width = 0.75 and y + height
  // = 0.375.
  sprite(kIcon).outer = {0.5f, 0.25f, 0.25f, 0.125f};
  v->SpriteID = kIcon;
  v->InitSprite(8, 8);
  ExpectVec(v->uvRD, {0.75f, 0.375f}, "uvRD", 0);

  // A recycled quad given an unknown sprite must not keep its old shape.
  v->SpriteID = 99;
  v->InitSprite(0, 0);
  // An unknown sprite is marked with -1, which keeps it apart from the 0 that InitChar gives to
  // glyph quads.
  EXPECT_EQ(v->AtlasID, -1);
  EXPECT_EQ(v->width, 0);
  EXPECT_EQ(v->height, 0);
  for (Vector2 c : {v->vecRU, v->vecRD, v->vecLD, v->vecLU}) ExpectVec(c, {0, 0}, "corner", 0);
  for (Color32 c : {v->clrRD, v->clrRU, v->clrLU, v->clrLD}) EXPECT_EQ(c.a, 0);
}

TEST_F(HUDMeshTest, ARebuildWritesAnchorsUvsScaledOffsetsAndColoursInTheirOrders) {
  HUDMesh::s_fCameraScaleX() = 2;
  HUDMesh::s_fCameraScaleY() = 0.5f;
  HUDMesh mesh;
  mesh.SetAtlasID(1);
  HUDVertex* v = HUDVertex::QueryVertex();
  v->WorldPos = {1, 2, 3};
  v->vecRU = {10, 0}, v->vecRD = {10, 4}, v->vecLD = {0, 4}, v->vecLU = {0, 0};
  v->uvRU = {1, 0}, v->uvRD = {1, 1}, v->uvLD = {0, 1}, v->uvLU = {0, 0};
  v->clrRD = {1, 0, 0, 255}, v->clrRU = {2, 0, 0, 255};
  v->clrLU = {3, 0, 0, 255}, v->clrLD = {4, 0, 0, 255};
  v->Offset = {5, 6};
  v->Move = {0.25f, -1};
  v->Scale = 3;
  mesh.PushHUDVertex(v);
  v->hudMesh = &mesh;
  EXPECT_TRUE(mesh.IsDirty());
  mesh.UpdateLogic();
  EXPECT_FALSE(mesh.IsDirty());
  EXPECT_EQ(mesh.OldSpriteNumb(), 1);

  ASSERT_EQ(mesh.mVerts.size, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*mesh.mVerts.buffer)[i], (Vector3{1, 2, 3}));
  // Move + (scaleX, scaleY) * Scale * (corner + Offset), corners RU, RD, LD, LU.
  const Vector2 offsets[4] = {{0.25f + 6 * 15, -1 + 1.5f * 6},
                              {0.25f + 6 * 15, -1 + 1.5f * 10},
                              {0.25f + 6 * 5, -1 + 1.5f * 10},
                              {0.25f + 6 * 5, -1 + 1.5f * 6}};
  const Vector2 uvs[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const uint8_t reds[4] = {1, 2, 3, 4};  // RD, RU, LU, LD
  for (int i = 0; i < 4; ++i) {
    ExpectVec((*mesh.mOffset.buffer)[i], offsets[i], "offset", i);
    ExpectVec((*mesh.mUvs.buffer)[i], uvs[i], "uv", i);
    EXPECT_EQ((*mesh.mCols.buffer)[i].r, reds[i]) << i;
  }
  // The engine mesh gets the same arrays: uv1 carries the offsets.
  ASSERT_NE(mesh.m_Mesh, nullptr);
  EXPECT_EQ(mesh.m_Mesh->name(), "hud_mesh");
  EXPECT_TRUE(mesh.m_Mesh->dynamic());
  ExpectVec(mesh.m_Mesh->uvs(1)[2], offsets[2], "mesh uv1", 2);
  EXPECT_EQ(mesh.m_Mesh->colors()[3].r, 4);
  ASSERT_EQ(mesh.m_Mesh->indexCount(), 6);
  EXPECT_TRUE(mesh.m_Mesh->shortIndices());
  const uint32_t triangles[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.m_Mesh->index(i), triangles[i]) << i;

  // Clean meshes are not rebuilt.
  const uint64_t version = mesh.m_Mesh->version();
  mesh.UpdateLogic();
  EXPECT_EQ(mesh.m_Mesh->version(), version);
}

TEST_F(HUDMeshTest, ArraysGrowExactlyAndOnlyTheLiveQuadsUploadAndDraw) {
  HUDMesh mesh;
  mesh.SetAtlasID(1);
  std::vector<HUDVertex*> quads;
  for (int i = 0; i < 4; ++i) quads.push_back(Quad({float(i), 0, 0}, 1, 10, 10));
  for (int i = 0; i < 3; ++i) mesh.PushHUDVertex(quads[i]);
  mesh.UpdateLogic();
  EXPECT_EQ(mesh.mVerts.Capacity(), 12);
  EXPECT_EQ(mesh.m_Mesh->indexCount(), 18);
  EXPECT_EQ(mesh.m_Mesh->drawIndexCount(), 18);

  mesh.PushHUDVertex(quads[3]);
  mesh.UpdateLogic();
  EXPECT_EQ(mesh.mVerts.Capacity(), 16);
  EXPECT_EQ(mesh.m_Mesh->vertexCount(), 16);
  // The first part of the one shared quad list, no list of the mesh's own.
  EXPECT_EQ(mesh.m_Mesh->indexCount(), 24);
  EXPECT_EQ(mesh.m_Mesh->index(23), 12u);
  EXPECT_EQ(mesh.mIndices.Capacity(), 0);
  HUDMesh other;
  other.SetAtlasID(1);
  other.PushHUDVertex(Quad({0, 0, 0}, 1, 10, 10));
  other.UpdateLogic();
  EXPECT_EQ(other.m_Mesh->indexCount(), 6);
  EXPECT_EQ(other.m_Mesh->index(5), 0u);
  // One list for both: the context's slot, the two meshes and this copy.
  EXPECT_EQ(HUDMesh::QuadIndices().use_count(), 4);

  // Down to two quads (0 and 3): the arrays stay 16 long, the indices are not sent again, and
  // only the two live quads' 8 vertices go to the GPU and are drawn.
  quads[1]->hudMesh = quads[2]->hudMesh = &mesh;
  mesh.EraseHUDVertex(quads[1]);
  mesh.EraseHUDVertex(quads[2]);
  const uint64_t version = mesh.m_Mesh->version();
  mesh.UpdateLogic();
  EXPECT_EQ(mesh.SpriteNumb(), 2);
  EXPECT_EQ(mesh.m_SpriteVertex[0], quads[0]);
  EXPECT_EQ(mesh.m_SpriteVertex[1], quads[3]);
  EXPECT_EQ(quads[3]->m_hudVertexIndex, 1);
  EXPECT_EQ(mesh.mVerts.Capacity(), 16);
  EXPECT_EQ(mesh.mVerts.size, 16);
  const auto& pos = mesh.m_Mesh->vertices();
  ASSERT_EQ(pos.size(), 16u);
  EXPECT_EQ(pos[7], (Vector3{3, 0, 0}));
  EXPECT_GT(mesh.m_Mesh->version(), version);
  EXPECT_EQ(mesh.m_Mesh->indexCount(), 24);
  EXPECT_EQ(mesh.m_Mesh->uploadVertexCount(), 8);
  EXPECT_EQ(mesh.m_Mesh->drawIndexCount(), 12);
}

TEST_F(HUDMeshTest, PastTheShortListAMeshKeepsItsOwn32BitIndices) {
  HUDMesh mesh;
  mesh.SetAtlasID(1);
  constexpr int kQuads = HUDMesh::kShortIndexQuads + 1;
  for (int i = 0; i < kQuads; ++i) mesh.PushHUDVertex(Quad({0, 0, 0}, 1, 10, 10));
  mesh.UpdateLogic();
  EXPECT_FALSE(mesh.m_Mesh->shortIndices());
  ASSERT_EQ(mesh.m_Mesh->indexCount(), kQuads * 6);
  EXPECT_EQ(mesh.m_Mesh->index(kQuads * 6 - 2), uint32_t{kQuads * 4 - 1});
  EXPECT_EQ(mesh.m_Mesh->index(kQuads * 6 - 1), uint32_t{kQuads * 4 - 4});
}

TEST_F(HUDMeshTest, QuadsMovedInPlaceLeaveTheArraysAsAFullRefillWould) {
  HUDMesh::s_fCameraScaleX() = HUDMesh::s_fCameraScaleY() = 0.75f;
  HUDMesh mesh;
  mesh.SetAtlasID(1);
  std::vector<HUDVertex*> quads;
  for (int i = 0; i < 4; ++i) {
    quads.push_back(Quad({float(i), 0, 0}, 1, 10, 10));
    quads[i]->hudMesh = &mesh;
    quads[i]->Offset = {float(i), 2};
    quads[i]->Move = {1, -1};
    mesh.PushHUDVertex(quads[i]);
  }
  mesh.UpdateLogic();
  mesh.EraseHUDVertex(quads[1]);  // three live quads in arrays 16 long
  mesh.UpdateLogic();

  for (HUDVertex* q : {quads[0], quads[3]}) {
    q->WorldPos = {q->WorldPos.x, 5, -2};
    q->Scale = 1.5f;
    mesh.MoveQuad(*q);
  }
  EXPECT_TRUE(mesh.IsDirty());
  const uint64_t version = mesh.m_Mesh->version();
  mesh.UpdateLogic();
  EXPECT_FALSE(mesh.IsDirty());
  EXPECT_GT(mesh.m_Mesh->version(), version);
  const std::vector<Vector3> pos = mesh.m_Mesh->vertices();
  const std::vector<Vector2> off = mesh.m_Mesh->uvs(1);
  ASSERT_EQ(pos.size(), 16u);
  EXPECT_EQ(pos[11], (Vector3{3, 5, -2}));
  EXPECT_EQ(mesh.m_Mesh->uploadVertexCount(), 12);  // the three live quads

  mesh.VertexDirty();
  mesh.UpdateLogic();
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(pos[i], mesh.m_Mesh->vertices()[i]) << i;
    ExpectVec(off[i], mesh.m_Mesh->uvs(1)[i], "offset", static_cast<int>(i));
  }

  // A quad the mesh does not hold, naming a held slot, writes nothing there: the mesh is
  // refilled from its own quads instead.
  HUDVertex* stranger = Quad({9, 9, 9}, 1, 10, 10);
  stranger->m_hudVertexIndex = 1;
  mesh.MoveQuad(*stranger);
  EXPECT_EQ((*mesh.mVerts.buffer)[4], (Vector3{2, 0, 0}));
  EXPECT_TRUE(mesh.IsDirty());
}

TEST_F(HUDMeshTest, ErasingFindsAQuadByIdAndIgnoresQuadsItDoesNotHold) {
  HUDMesh mesh;
  mesh.SetAtlasID(1);
  HUDVertex* a = Quad({}, 1, 1, 1);
  HUDVertex* b = Quad({}, 1, 1, 1);
  HUDVertex* c = Quad({}, 1, 1, 1);
  for (HUDVertex* v : {a, b, c}) mesh.PushHUDVertex(v);
  mesh.UpdateLogic();

  // The index is only a hint. Clearing slot 0 on its word would drop a, so the mesh has to notice
  // the mismatch and find b in slot 1.
  b->m_hudVertexIndex = 0;  // stale: slot 0 holds a
  mesh.EraseHUDVertex(b);
  EXPECT_TRUE(mesh.IsDirty());
  EXPECT_EQ(mesh.m_SpriteVertex[0], a);
  EXPECT_EQ(mesh.m_SpriteVertex[1], nullptr);

  mesh.UpdateLogic();
  HUDVertex* stranger = Quad({}, 1, 1, 1);
  // After the gap is closed slot 1 holds c. The stranger is found neither there nor by id, so the
  // mesh stays clean and records no gap.
  stranger->m_hudVertexIndex = 1;
  mesh.EraseHUDVertex(stranger);
  EXPECT_FALSE(mesh.IsDirty());
  EXPECT_FALSE(mesh.mHaveNullVertex);
  EXPECT_EQ(mesh.SpriteNumb(), 2);
  EXPECT_EQ(mesh.m_SpriteVertex[1], c);
}

// A mesh that is destroyed clears the hudMesh link of the quads it still holds, so they are not
// left pointing at freed memory. A quad that has moved to another mesh must keep its new link.
TEST_F(HUDMeshTest, AMeshThatGoesLetsGoOfItsQuads) {
  HUDVertex* kept = Quad({}, 1, 1, 1);
  HUDVertex* moved = Quad({}, 1, 1, 1);
  HUDMesh other;
  {
    HUDMesh mesh;
    for (HUDVertex* v : {kept, moved}) {
      mesh.PushHUDVertex(v);
      v->hudMesh = &mesh;
    }
    // No UpdateLogic follows, so the mesh is destroyed with the emptied slot still in its list and
    // has to cope with a null entry.
    mesh.EraseHUDVertex(moved);
    other.PushHUDVertex(moved);
    moved->hudMesh = &other;
  }
  EXPECT_EQ(kept->hudMesh, nullptr);
  EXPECT_EQ(moved->hudMesh, &other);
}

}  // namespace
}  // namespace korvo::test
