// Skinned meshes baked on the CPU, per-draw property blocks and layers through the real GL path.

#include "platform/render/SkinnedMeshRenderer.h"

#include "platform/engine/Console.h"
#include "platform/engine/Transform.h"
#include "tests/platform/render/RenderFixture.h"

namespace render_test {
namespace {

using render::BoneWeight;
using render::MaterialPropertyBlock;
using render::SkinnedMeshRenderer;

constexpr Color32 kWhite{255, 255, 255, 255};

// A 2 x 2 strip: the bottom row follows bone 0, the top row bone 1, the middle both halves.
struct Rig {
  engine::SceneObject* root = nullptr;
  engine::Transform* bone0 = nullptr;
  engine::Transform* bone1 = nullptr;
  SkinnedMeshRenderer* skin = nullptr;
};

// Builds the strip at rest. Both bones are children of the root, so moving the root carries the
// whole character, while moving bone1 bends only the vertices weighted to it.
Rig MakeRig(std::shared_ptr<render::Material> material) {
  Rig r;
  r.root = &engine::SceneObject::Create("character");
  r.bone0 = &engine::SceneObject::Create("bone0", r.root->GetTransform()).GetTransform();
  r.bone1 = &engine::SceneObject::Create("bone1", r.root->GetTransform()).GetTransform();
  r.bone1->SetLocalPosition({0, 10, 0});
  auto mesh = std::make_shared<render::Mesh>("strip");
  const Vector3 p[6] = {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {10, 5, 0}, {0, 10, 0}, {10, 10, 0}};
  // Vertices come in rows of two (0 1, 2 3, 4 5), and each pair of neighbouring rows makes two
  // triangles.
  const int32_t idx[12] = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4};
  mesh->SetVertices(p);
  mesh->SetTriangles(idx);
  r.skin = &r.root->AddComponent<SkinnedMeshRenderer>();
  r.skin->sharedMesh = mesh;
  r.skin->sharedMaterial = std::move(material);
  r.skin->bones = {r.bone0, r.bone1};
  // Taken before any test moves the root or a bone, so this pose is what counts as rest. A matrix
  // taken after a move would cancel that move in the bake.
  r.skin->bindposes = {r.bone0->worldToLocalMatrix(), r.bone1->worldToLocalMatrix()};
  // Unused slots name bone 0 with weight 0 and so add nothing; the used weights sum to 1.
  const BoneWeight b0{{0, 0, 0, 0}, {1, 0, 0, 0}}, b1{{1, 0, 0, 0}, {1, 0, 0, 0}},
      half{{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}};
  r.skin->boneWeights = {b0, b0, half, half, b1, b1};
  return r;
}

using SkinnedMeshTest = RenderFixture;

TEST_F(SkinnedMeshTest, BakeFollowsTheBonesInTheRenderersSpace) {
  Rig rig = MakeRig(DefaultMaterial());
  rig.root->GetTransform().SetPosition({100, 0, 0});  // the bake is local to the renderer
  rig.bone1->SetLocalPosition({4, 10, 0});            // top row moves 4 right
  render::Mesh baked;
  ASSERT_TRUE(rig.skin->BakeMesh(baked));
  ASSERT_EQ(baked.vertexCount(), 6);
  // Bone1 shifts by 4. The bottom row ignores it (0, 10), the middle takes half (2, 12) and the
  // top all of it (4, 14). The root's 100 must not show up.
  const float wantX[6] = {0, 10, 2, 12, 4, 14};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(baked.vertices()[i].x, wantX[i], 1e-4) << i;
  EXPECT_NEAR(baked.vertices()[4].y, 10, 1e-4);
  EXPECT_EQ(baked.indices(), rig.skin->sharedMesh->indices());
  // A later pose does not change the earlier bake.
  rig.bone1->SetLocalPosition({0, 10, 0});
  EXPECT_NEAR(baked.vertices()[5].x, 14, 1e-4);
}

// A good bake first fills the target with six vertices. Each broken rig must then fail with one
// error line and leave those six in place.
TEST_F(SkinnedMeshTest, ASkinThatDoesNotFitIsRefusedAndLeavesTheTargetAlone) {
  Rig rig = MakeRig(DefaultMaterial());
  render::Mesh baked;
  ASSERT_TRUE(rig.skin->BakeMesh(baked));
  struct Case {
    const char* what;
    void (*spoil)(Rig&);
  };
  // In turn: five weights for six vertices, bone index 7 with only two bones, and one bind pose
  // for two bones.
  const Case cases[] = {
      {"weights per vertex", [](Rig& r) { r.skin->boneWeights.pop_back(); }},
      {"bone index", [](Rig& r) { r.skin->boneWeights[0].boneIndex[0] = 7; }},
      {"bind pose", [](Rig& r) { r.skin->bindposes.pop_back(); }},
  };
  for (const Case& c : cases) {
    Rig bad = MakeRig(DefaultMaterial());
    c.spoil(bad);
    // Opened after the rig is built and anew for each case, so the count covers this bake alone.
    engine::ConsoleCapture console;
    EXPECT_FALSE(bad.skin->BakeMesh(baked)) << c.what;
    EXPECT_EQ(console.Lines(engine::LogLevel::Error).size(), 1u) << c.what;
    EXPECT_EQ(baked.vertexCount(), 6) << c.what;
  }
}

TEST_F(SkinnedMeshTest, TheRenderersMaterialIsOneInstanceOfTheShared) {
  auto shared = DefaultMaterial();
  Rig rig = MakeRig(shared);
  const auto first = rig.skin->material();
  EXPECT_NE(first, shared);
  EXPECT_EQ(rig.skin->material(), first);
  first->SetColor("_Color", {1, 0, 0, 1});
  // The instance was just given green 0, so reading 1 here shows that the write did not reach the
  // shared material.
  EXPECT_EQ(shared->GetColor("_Color").g, 1);
}

TEST_F(SkinnedMeshTest, PropertyBlocksColourOneDrawAndLayersPickCameras) {
  render::Camera& cam = PixelCamera({0, 0, 0, 1});
  // Clears bit 3 and leaves the other bits set, so only layer 3 is hidden from this camera.
  cam.cullingMask = ~(1u << 3);
  auto material = DefaultMaterial();
  MaterialPropertyBlock red, green;
  red.SetColor("_Color", {1, 0, 0, 1});
  green.SetColor("_Color", {0, 1, 0, 0.5f});
  renderer->DrawMesh(Quad(0, 0, 20, 20, kWhite), engine::Matrix4x4::identity(), material, nullptr,
                     0, &red);
  green.SetColor("_Color", {0, 1, 0, 1});  // the block is copied at the call
  renderer->DrawMesh(Quad(20, 0, 40, 20, kWhite), engine::Matrix4x4::identity(), material, nullptr,
                     0, &green);
  renderer->DrawMesh(Quad(40, 0, 60, 20, kWhite), engine::Matrix4x4::identity(), material);
  renderer->DrawMesh(Quad(0, 30, 60, 48, kWhite), engine::Matrix4x4::identity(), material, nullptr,
                     3);  // a layer this camera does not see
  render::Image img = Frame();
  // Row 38 has its centre at world y 9.5, inside the three lower quads. Row 5 is at y 42.5, inside
  // the masked quad, so the black background must show there.
  EXPECT_PIXEL(img, 10, kHeight - 10, (Color32{255, 0, 0, 255}));
  EXPECT_PIXEL(img, 30, kHeight - 10, (Color32{0, 255, 0, 255}));
  EXPECT_PIXEL(img, 50, kHeight - 10, kWhite);
  EXPECT_PIXEL(img, 30, 5, (Color32{0, 0, 0, 255}));
  EXPECT_FALSE(material->HasProperty("_Color"));  // the material itself never changed
}

TEST_F(SkinnedMeshTest, TheCharacterDrawsItsPoseEachFrame) {
  // Skinned renderers draw through the context's renderer.
  renderer.reset();
  render::Renderer& current = render::Renderer::Current();
  // This renderer was not built with the fixture's options, and PixelCamera and the rows below
  // count on a 64 x 48 screen.
  current.SetScreenSize(kWidth, kHeight);
  PixelCamera({0, 0, 0, 1});
  Rig rig = MakeRig(
      std::make_shared<render::Material>(current.shaders().Find(render::Renderer::kDefaultShader)));
  rig.root->GetTransform().SetPosition({20, 10, 0});
  rig.bone1->SetLocalPosition({10, 10, 0});
  // No draw is queued by hand: the step alone has to bake and draw the skin.
  engine::Engine::Step(1.0f / 60);
  render::Image img;
  ASSERT_TRUE(current.CaptureScreen(img));
  // Top row shifted 10: the top right corner is at x 40, the bottom right at x 30.
  EXPECT_PIXEL(img, 37, kHeight - 19, kWhite);
  // Row 37 is world y 10.5, where the slanted right edge has only reached x 30.5. So x 33 is
  // background and x 25 is inside the strip.
  EXPECT_PIXEL(img, 33, kHeight - 11, (Color32{0, 0, 0, 255}));
  EXPECT_PIXEL(img, 25, kHeight - 11, kWhite);
}

}  // namespace
}  // namespace render_test
