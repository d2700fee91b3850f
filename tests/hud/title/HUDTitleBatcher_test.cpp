// The far-to-near order of a title batch: farther titles first, equal distances in the order the
// titles came, a distance that is not a number counted as the nearest; a new order reaches the
// meshes through their index lists and draws what a refill in that order would.
#include "hud/title/HUDTitleBatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "hud/title/HUDTitleInfo.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Mesh.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

class HUDTitleBatcherTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    engine::Context::Current().Slot<HudSetting>().InitDefaults();
  }
};

TEST_F(HUDTitleBatcherTest, TitlesSortFarToNearKeepingTiesInOrder) {
  const float nan = std::nanf("");
  // z of each title's character; the camera is at the origin.
  const float zs[] = {3, 9, nan, 3, 20, 9, 1, 3};
  const int expected[] = {4, 1, 5, 0, 3, 7, 6, 2};
  HUDTitleBatcher batch;
  std::vector<std::unique_ptr<HUDTitleInfo>> titles;
  for (float z : zs) {
    auto& obj = engine::SceneObject::Create("c");
    obj.GetTransform().SetPosition({0, 0, z});
    titles.push_back(std::make_unique<HUDTitleInfo>());
    titles.back()->m_tf = &obj.GetTransform();
    titles.back()->m_nTitleID = static_cast<int>(titles.size()) - 1;
    batch.PushTitle(titles.back().get());
  }
  BetterList<int> gone;
  for (int frame = 0; frame < 2; ++frame) {  // the second frame finds the order kept
    batch.UpdateLogic(true, {0, 0, 0}, gone);
    ASSERT_EQ(batch.m_ValidTitles.size, 8);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(batch.m_ValidTitles[i]->m_nTitleID, expected[i]) << i;
      EXPECT_EQ(batch.m_ValidTitles[i]->m_nBatcherIndex, i);
    }
    batch.m_bNeedSort = true;
  }
  EXPECT_EQ(gone.size, 0);
  for (auto& t : titles) batch.EraseTitle(t.get());
}

// What each mesh draws, quad by quad in draw order, with the quad's four vertices of each array.
struct DrawnQuad {
  HUDVertex* quad;
  engine::Vector3 pos[4];
  engine::Vector2 uv[4], off[4];
  engine::Color32 col[4];
};
std::vector<std::vector<DrawnQuad>> Drawn(HUDRender& render) {
  std::vector<std::vector<DrawnQuad>> out;
  for (int m = 0; m < render.m_ValidList.size; ++m) {
    HUDMesh& mesh = *render.m_ValidList[m];
    out.emplace_back();
    for (int k = 0; k < mesh.SpriteNumb(); ++k) {
      DrawnQuad d{mesh.DrawnQuad(k), {}, {}, {}, {}};
      const int slot = d.quad->m_hudVertexIndex;
      EXPECT_EQ(mesh.m_Mesh->index(k * 6), static_cast<uint32_t>(slot) * 4) << k;
      for (int c = 0; c < 4; ++c) {
        const auto v = static_cast<size_t>(slot * 4 + c);
        d.pos[c] = (*mesh.mVerts.buffer)[v];
        d.uv[c] = (*mesh.mUvs.buffer)[v];
        d.off[c] = (*mesh.mOffset.buffer)[v];
        d.col[c] = (*mesh.mCols.buffer)[v];
      }
      out.back().push_back(d);
    }
  }
  return out;
}

TEST_F(HUDTitleBatcherTest, ANewOrderDrawsWhatARefillInThatOrderWould) {
  HUDMesh::s_fCameraScaleX() = HUDMesh::s_fCameraScaleY() = 0.8f;
  HUDTitleBatcher batch;
  std::vector<std::unique_ptr<HUDTitleInfo>> titles;
  std::vector<engine::Transform*> tfs;
  for (int i = 0; i < 4; ++i) {
    auto& obj = engine::SceneObject::Create("c");
    obj.GetTransform().SetPosition({static_cast<float>(i), 0, 10.0f * static_cast<float>(i + 1)});
    tfs.push_back(&obj.GetTransform());
    titles.push_back(std::make_unique<HUDTitleInfo>());
    HUDTitleInfo& t = *titles.back();
    t.m_tf = tfs.back();
    t.m_nTitleID = i + 1;
    batch.PushTitle(&t);
    // Odd titles start with an icon, even ones are text only.
    t.BeginTitle();
    if (i % 2) t.PushIcon(HUDTilteType::HeadIcon, kIcon);
    t.PushTitle(i < 2 ? "a字" : "bc", HUDTilteType::PlayerName, 0);
    t.EndTitle();
  }
  BetterList<int> gone;
  batch.UpdateLogic(true, {0, 0, 0}, gone);  // filled far to near: the icon's atlas mesh first
  HUDRender& render = batch.m_MeshRender;
  ASSERT_EQ(render.m_ValidList.size, 2);
  EXPECT_NE(render.m_ValidList[0]->AtlasID(), 0);

  // The nearest, text-only title goes farthest, another one moves too: the new order comes as
  // index lists, the font mesh now first.
  tfs[0]->SetPosition({0, 0, 50});
  tfs[2]->SetPosition({2, 1, 5});
  batch.m_bNeedSort = true;
  batch.UpdateLogic(false, {0, 0, 0}, gone);
  EXPECT_EQ(batch.m_ValidTitles[0], titles[0].get());
  ASSERT_EQ(render.m_ValidList.size, 2);
  EXPECT_EQ(render.m_ValidList[0]->AtlasID(), 0);
  EXPECT_TRUE(render.m_bMeshDirty);
  // Titles in the batch's order, each one's quads in its own order, and the font mesh's list
  // its own, not the shared one.
  auto expectBatchOrder = [&](const std::vector<std::vector<DrawnQuad>>& drawn) {
    for (int m = 0; m < 2; ++m) {
      HUDMesh* mesh = render.m_ValidList[m];
      EXPECT_FALSE(mesh->m_Mesh->shortIndices()) << m;
      std::vector<HUDVertex*> expected;
      for (int i = 0; i < batch.m_ValidTitles.size; ++i)
        for (int k = 0; k < batch.m_ValidTitles[i]->m_aSprite.size; ++k)
          if (batch.m_ValidTitles[i]->m_aSprite[k]->hudMesh == mesh)
            expected.push_back(batch.m_ValidTitles[i]->m_aSprite[k]);
      ASSERT_EQ(drawn[static_cast<size_t>(m)].size(), expected.size());
      for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(drawn[static_cast<size_t>(m)][k].quad, expected[k]) << m << " " << k;
    }
  };
  const auto reordered = Drawn(render);
  expectBatchOrder(reordered);

  // A second new order while no slot moved goes out from where the first one found the quads:
  // the farthest title becomes the nearest, and the meshes draw the same as a walk would.
  tfs[0]->SetPosition({0, 0, 1});
  tfs[1]->SetPosition({1, 0, 60});
  batch.m_bNeedSort = true;
  batch.UpdateLogic(false, {0, 0, 0}, gone);
  EXPECT_EQ(batch.m_ValidTitles[0], titles[1].get());
  EXPECT_EQ(batch.m_ValidTitles[3], titles[0].get());
  expectBatchOrder(Drawn(render));
  // Once more with titles hidden and shown between (their quads leave the meshes and come
  // back in new slots): the order is worked out from the quads again, not from stale slots.
  titles[2]->ShowTitle(false);
  batch.UpdateLogic(false, {0, 0, 0}, gone);
  titles[2]->ShowTitle(true);
  batch.UpdateLogic(false, {0, 0, 0}, gone);
  tfs[3]->SetPosition({3, 0, 90});
  batch.m_bNeedSort = true;
  batch.UpdateLogic(false, {0, 0, 0}, gone);
  EXPECT_EQ(batch.m_ValidTitles[0], titles[3].get());
  expectBatchOrder(Drawn(render));
  tfs[3]->SetPosition({3, 0, 40});
  batch.m_bNeedSort = true;
  batch.UpdateLogic(false, {0, 0, 0}, gone);
  expectBatchOrder(Drawn(render));

  // Titles that move while their runs are known write their anchors into the tables themselves:
  // every entry holds its anchor's place and scale as a full rewrite would.
  auto expectTablesCurrent = [&] {
    for (int m = 0; m < render.m_ValidList.size; ++m) {
      HUDMesh& mesh = *render.m_ValidList[m];
      ASSERT_GT(mesh.AnchorEntryCount(), 0) << m;
      const engine::Vector4* texels = mesh.AnchorTexels();
      ASSERT_NE(texels, nullptr) << m;
      for (int k = 0; k < mesh.AnchorEntryCount(); ++k) {
        const HUDAnchor& a = *(*mesh.mAnchorEntries.buffer)[static_cast<size_t>(k)];
        EXPECT_EQ(texels[k].x, a.WorldPos.x) << m << " " << k;
        EXPECT_EQ(texels[k].y, a.WorldPos.y) << m << " " << k;
        EXPECT_EQ(texels[k].z, a.WorldPos.z) << m << " " << k;
        EXPECT_EQ(texels[k].w, a.Scale) << m << " " << k;
      }
    }
  };
  for (int step = 1; step <= 3; ++step) {
    for (int i = 0; i < 4; ++i) {
      const engine::Vector3 p = tfs[static_cast<size_t>(i)]->position();
      tfs[static_cast<size_t>(i)]->SetPosition(
          {p.x + 0.5f, p.y, p.z + 0.25f * static_cast<float>(step)});
    }
    batch.UpdateLogic(false, {0, 0, 0}, gone);
    expectTablesCurrent();
  }
  expectBatchOrder(Drawn(render));
  const auto reorderedLast = Drawn(render);

  // A refill puts the slots in that order: the same quads and bits, drawn by the plain list.
  for (int m = 0; m < 2; ++m) render.m_ValidList[m]->VertexDirty();
  render.FillMesh();
  const auto refilled = Drawn(render);
  ASSERT_EQ(refilled.size(), reorderedLast.size());
  for (size_t m = 0; m < refilled.size(); ++m) {
    EXPECT_TRUE(render.m_ValidList[static_cast<int>(m)]->m_Mesh->shortIndices());
    ASSERT_EQ(refilled[m].size(), reorderedLast[m].size());
    for (size_t k = 0; k < refilled[m].size(); ++k) {
      EXPECT_EQ(refilled[m][k].quad->m_hudVertexIndex, static_cast<int>(k));
      EXPECT_EQ(0, std::memcmp(&refilled[m][k], &reorderedLast[m][k], sizeof(DrawnQuad)))
          << m << " " << k;
    }
  }
  for (auto& t : titles) batch.EraseTitle(t.get());
}

}  // namespace
}  // namespace korvo::test
