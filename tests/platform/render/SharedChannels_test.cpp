// Channels that read the owner's arrays: a shared array refilled in place draws its new
// contents once shared again, and a Set call goes back to the mesh's own copy; an owner that
// keeps its arrays at their largest draws only the live part of its indices and uploads only
// the live part of its vertices; a shared 16-bit index list draws like its own 32-bit one.
#include "tests/platform/render/RenderFixture.h"

#include "platform/render/CommandBuffer.h"

namespace render_test {
namespace {

using SharedChannelsTest = RenderFixture;

TEST_F(SharedChannelsTest, ASharedArrayRefilledInPlaceDrawsItsNewContents) {
  render::Camera& cam = PixelCamera();
  (void)cam;
  auto mesh = Quad(0, 0, 1, 1, Color32(255, 255, 255, 255));
  auto positions = std::make_shared<std::vector<Vector3>>(
      std::vector<Vector3>{{4, 4, 0}, {14, 4, 0}, {14, 14, 0}, {4, 14, 0}});
  auto colours = std::make_shared<std::vector<Color32>>(4, Color32(255, 0, 0, 255));
  mesh->ShareVertices(positions);
  mesh->ShareColors(colours);
  EXPECT_EQ(mesh->vertexCount(), 4);
  EXPECT_EQ(mesh->vertices().data(), positions->data());
  auto mat = DefaultMaterial();
  renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
  render::Image img = Frame();
  EXPECT_PIXEL(img, 8, kHeight - 1 - 8, Color32(255, 0, 0, 255));

  for (Vector3& p : *positions) p.x += 30;
  (*colours)[0] = (*colours)[1] = (*colours)[2] = (*colours)[3] = Color32(0, 255, 0, 255);
  mesh->ShareVertices(positions);
  mesh->ShareColors(colours);
  renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
  img = Frame();
  EXPECT_PIXEL(img, 38, kHeight - 1 - 8, Color32(0, 255, 0, 255));
  EXPECT_PIXEL(img, 8, kHeight - 1 - 8, Color32(0, 0, 255, 255));

  // A Set call takes a copy and lets the shared array go.
  const Vector3 own[4] = {{4, 30, 0}, {14, 30, 0}, {14, 40, 0}, {4, 40, 0}};
  mesh->SetVertices(own);
  EXPECT_NE(mesh->vertices().data(), positions->data());
  EXPECT_EQ(positions.use_count(), 1);
}

TEST_F(SharedChannelsTest, OnlyTheDrawnPartOfTheIndicesIsDrawn) {
  PixelCamera();
  auto mesh = std::make_shared<render::Mesh>("two quads");
  const Vector3 pos[8] = {{4, 4, 0},  {14, 4, 0}, {14, 14, 0}, {4, 14, 0},
                          {30, 4, 0}, {40, 4, 0}, {40, 14, 0}, {30, 14, 0}};
  const std::vector<Color32> red(8, Color32(255, 0, 0, 255));
  const int32_t idx[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
  mesh->SetVertices(pos);
  mesh->SetColors(red);
  mesh->SetTriangles(idx);
  auto mat = DefaultMaterial();
  struct Case {
    int count;
    bool second;
  } cases[] = {{6, false}, {-1, true}, {99, true}, {0, false}};
  for (const Case& c : cases) {
    mesh->SetDrawIndexCount(c.count);
    renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
    const render::Image img = Frame();
    EXPECT_PIXEL(img, 8, kHeight - 1 - 8,
                 c.count == 0 ? Color32(0, 0, 255, 255) : Color32(255, 0, 0, 255));
    EXPECT_PIXEL(img, 35, kHeight - 1 - 8,
                 c.second ? Color32(255, 0, 0, 255) : Color32(0, 0, 255, 255));
  }
}

TEST_F(SharedChannelsTest, ASharedShortIndexListDrawsAndOnlyTheLiveVerticesUpload) {
  PixelCamera();
  auto mesh = std::make_shared<render::Mesh>("two quads");
  mesh->MarkDynamic();
  auto positions = std::make_shared<std::vector<Vector3>>(std::vector<Vector3>{{4, 4, 0},
                                                                               {14, 4, 0},
                                                                               {14, 14, 0},
                                                                               {4, 14, 0},
                                                                               {30, 4, 0},
                                                                               {40, 4, 0},
                                                                               {40, 14, 0},
                                                                               {30, 14, 0}});
  auto colours = std::make_shared<std::vector<Color32>>(8, Color32(255, 0, 0, 255));
  // Three quads' worth of indices, of which the mesh takes two: the third names vertices it
  // does not have, and would be refused.
  auto shared = std::make_shared<std::vector<uint16_t>>(
      std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8});
  mesh->ShareVertices(positions);
  mesh->ShareColors(colours);
  mesh->ShareIndices(shared, 12);
  EXPECT_TRUE(mesh->shortIndices());
  EXPECT_EQ(mesh->indexCount(), 12);
  EXPECT_EQ(mesh->index(11), 4u);
  auto mat = DefaultMaterial();
  renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
  render::Image img = Frame();
  EXPECT_PIXEL(img, 8, kHeight - 1 - 8, Color32(255, 0, 0, 255));
  EXPECT_PIXEL(img, 35, kHeight - 1 - 8, Color32(255, 0, 0, 255));

  // Both quads turn green, but only the first quad's vertices are live: the second keeps what
  // the GPU had.
  std::fill(colours->begin(), colours->end(), Color32(0, 255, 0, 255));
  mesh->ShareColors(colours);
  mesh->SetUploadVertexCount(4);
  renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
  img = Frame();
  EXPECT_PIXEL(img, 8, kHeight - 1 - 8, Color32(0, 255, 0, 255));
  EXPECT_PIXEL(img, 35, kHeight - 1 - 8, Color32(255, 0, 0, 255));
  mesh->SetUploadVertexCount(-1);
  mesh->ShareColors(colours);
  renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
  EXPECT_PIXEL(Frame(), 35, kHeight - 1 - 8, Color32(0, 255, 0, 255));

  // Own indices end the sharing.
  const int32_t own[6] = {4, 5, 6, 6, 7, 4};
  mesh->SetTriangles(own);
  EXPECT_FALSE(mesh->shortIndices());
  EXPECT_EQ(shared.use_count(), 1);
  renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
  img = Frame();
  EXPECT_PIXEL(img, 8, kHeight - 1 - 8, Color32(0, 0, 255, 255));
  EXPECT_PIXEL(img, 35, kHeight - 1 - 8, Color32(0, 255, 0, 255));
}

}  // namespace
}  // namespace render_test
