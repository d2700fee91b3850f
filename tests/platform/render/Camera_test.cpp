// Cameras: world-screen conversions in both projections (checked against what GL draws), the
// main-camera lookup, the cameras a frame draws as they are enabled, disabled and destroyed,
// command buffers that see meshes refilled in place, the order of camera
// events, render-texture targets, camera depth and viewport rects.

#include "platform/engine/Document.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Texture.h"
#include "tests/platform/render/RenderFixture.h"

namespace render_test {
namespace {

using engine::Matrix4x4;
using render::Camera;
using render::CameraEvent;
using render::CommandBuffer;
using render::Image;

constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kYellow{255, 255, 0, 255};
constexpr Color32 kWhite{255, 255, 255, 255};

using CameraTest = RenderFixture;

Camera& MakeCamera(const char* name, Vector3 position, Vector3 euler = {}) {
  auto& o = engine::SceneObject::Create(name);
  o.GetTransform().SetPosition(position);
  o.GetTransform().SetEulerAngles(euler);
  auto& cam = o.AddComponent<Camera>();
  cam.SetScreenSize(RenderFixture::kWidth, RenderFixture::kHeight);
  return cam;
}

void ExpectNear(Vector3 got, Vector3 want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST_F(CameraTest, WorldToScreenInBothProjections) {
  Camera& ortho = MakeCamera("ortho", {0, 0, -10});
  ortho.orthographic = true;
  ortho.orthographicSize = 6;  // 12 units high, 16 wide on the 64x48 screen
  Camera& persp = MakeCamera("persp", {0, 0, 0});
  persp.fieldOfView = 90;  // at distance d the view is 2d high

  struct Case {
    Camera* cam;
    Vector3 world, screen;
  } cases[] = {
      {&ortho, {0, 0, 0}, {32, 24, 10}},          {&ortho, {8, 6, 5}, {64, 48, 15}},
      {&ortho, {-4, -3, 0}, {16, 12, 10}},        {&ortho, {0, 5, 10}, {32, 44, 20}},
      {&ortho, {0, 5, 30}, {32, 44, 40}},  // orthographic: no shrink with depth
      {&persp, {0, 0, 10}, {32, 24, 10}},         {&persp, {0, 10, 10}, {32, 48, 10}},
      {&persp, {40.0f / 3, 0, 10}, {64, 24, 10}}, {&persp, {0, 5, 20}, {32, 30, 20}},
  };
  for (const Case& c : cases) {
    const std::string what = c.cam->name() + " " + std::to_string(c.world.x) + "," +
                             std::to_string(c.world.y) + "," + std::to_string(c.world.z);
    ExpectNear(c.cam->WorldToScreenPoint(c.world), c.screen, 1e-3f, what);
    ExpectNear(c.cam->ScreenToWorldPoint(c.screen), c.world, 1e-3f, what + " back");
  }

  // A moved and turned camera converts there and back, and its rays pass through the point.
  for (Camera* cam : {&ortho, &persp}) {
    cam->GetTransform().SetPosition({3, -2, 5});
    cam->GetTransform().SetEulerAngles({20, 35, 10});
    for (Vector3 p : {Vector3{4, -1, 12}, Vector3{0, 0, 9}, Vector3{7, 2, 20}}) {
      const Vector3 s = cam->WorldToScreenPoint(p);
      ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f, cam->name() + " round trip");
      const render::Ray ray = cam->ScreenPointToRay({s.x, s.y});
      const Vector3 toP = p - ray.origin;
      EXPECT_LT(Vector3::Cross(ray.direction, toP).magnitude(), 1e-3f * toP.magnitude());
    }
  }

  // The viewport rect places the view within the screen.
  ortho.GetTransform().SetPosition({0, 0, -10});
  ortho.GetTransform().SetEulerAngles({});
  ortho.rect = {0.5f, 0, 0.5f, 1};
  ExpectNear(ortho.WorldToScreenPoint({0, 0, 0}), {48, 24, 10}, 1e-3f, "right half");
}

TEST_F(CameraTest, DrawnPixelsLandWhereWorldToScreenSays) {
  Camera& cam = MakeCamera("cam", {0.5f, 0, -2}, {5, 10, 0});
  for (bool orthographic : {false, true}) {
    cam.orthographic = orthographic;
    cam.orthographicSize = 4;
    const Vector3 p{1.5f, 0.8f, 6};
    const float h = 0.4f;  // a quad a few pixels wide around p
    renderer->DrawMesh(Quad(p.x - h, p.y - h, p.x + h, p.y + h, kRed, p.z), Matrix4x4::identity(),
                       DefaultMaterial());
    Image img = Frame();
    const render::PixelBounds ink = img.BoundsWhere([](Color32 c) { return c.r > 128; });
    ASSERT_FALSE(ink.empty()) << (orthographic ? "ortho" : "persp");
    const Vector3 s = cam.WorldToScreenPoint(p);
    EXPECT_NEAR((ink.xMin + ink.xMax + 1) / 2.0f, s.x, 1.0f);
    EXPECT_NEAR(kHeight - (ink.yMin + ink.yMax + 1) / 2.0f, s.y, 1.0f);
  }
}

TEST_F(CameraTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera& untagged = MakeCamera("untagged", {});
  Camera& disabled = MakeCamera("disabled", {});
  disabled.Object().SetTag(Camera::kMainCameraTag);
  disabled.SetEnabled(false);
  Camera& first = MakeCamera("first", {});
  first.Object().SetTag(Camera::kMainCameraTag);
  Camera& second = MakeCamera("second", {});
  second.Object().SetTag(Camera::kMainCameraTag);
  EXPECT_EQ(Camera::main(), &first);
  first.Object().SetActive(false);
  EXPECT_EQ(Camera::main(), &second);
  second.SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_NE(Camera::main(), &untagged);
}

TEST_F(CameraTest, FramesDrawTheEnabledCamerasInCreationOrderAtEqualDepth) {
  // Two full-screen cameras at one depth: the later one's clear colour is what shows.
  Camera& first = PixelCamera({1, 0, 0, 1});
  Camera& second = PixelCamera({0, 1, 0, 1});
  EXPECT_PIXEL(Frame(), 5, 5, kGreen);
  // Enabled again after the other, the first still draws first: creation order, not enabling.
  first.SetEnabled(false);
  EXPECT_PIXEL(Frame(), 5, 5, kGreen);
  first.SetEnabled(true);
  EXPECT_PIXEL(Frame(), 5, 5, kGreen);
  second.Object().SetActive(false);
  EXPECT_PIXEL(Frame(), 5, 5, kRed);
  second.Object().SetActive(true);
  EXPECT_PIXEL(Frame(), 5, 5, kGreen);
  // Destroyed: gone from the frame that reaps it on (it draws no more once asked to go).
  engine::Destroy(second);
  EXPECT_PIXEL(Frame(), 5, 5, kRed);
  EXPECT_PIXEL(Frame(), 5, 5, kRed);
  EXPECT_EQ(Camera::Enabled(), (std::vector<Camera*>{&first}));
  // A copy is a camera of its own, created last.
  engine::SceneObject* copy = engine::Instantiate(first.Object());
  ASSERT_NE(copy, nullptr);
  copy->GetComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
  EXPECT_PIXEL(Frame(), 5, 5, kBlue);
  EXPECT_EQ(Camera::Enabled().size(), 2u);
}

TEST_F(CameraTest, CommandBufferDrawsMeshesRefilledInPlaceWithoutReRecording) {
  Camera& cam = PixelCamera();
  auto mesh = std::make_shared<render::Mesh>("hud_mesh");
  mesh->MarkDynamic();
  FillQuad(*mesh, 0, 0, 16, 48, kRed);
  auto mat = DefaultMaterial();
  auto cmd = std::make_shared<CommandBuffer>("hud");
  cmd->DrawMesh(mesh, Matrix4x4::identity(), mat);
  cam.AddCommandBuffer(CameraEvent::AfterEffects, cmd);
  std::weak_ptr<render::Mesh> alive = mesh;
  mesh.reset();  // the buffer's reference keeps it
  ASSERT_FALSE(alive.expired());
  auto& m = *alive.lock();

  Image a = Frame();
  EXPECT_PIXEL(a, 8, 24, kRed);
  EXPECT_PIXEL(a, 56, 24, kBlue);

  const int allocations = m.bufferAllocations();
  EXPECT_EQ(allocations, 4);         // positions, uv0, colours, indices
  FillQuad(m, 48, 0, 64, 48, kRed);  // same sizes: updated in place
  Image b = Frame();
  EXPECT_PIXEL(b, 8, 24, kBlue);
  EXPECT_PIXEL(b, 56, 24, kRed);
  EXPECT_EQ(m.bufferAllocations(), allocations);

  // More vertices than before, and a material change after recording.
  std::vector<Vector3> p = m.vertices();
  std::vector<Color32> c(8, kWhite);
  std::vector<Vector2> uv(8);
  for (Vector3 v : m.vertices()) p.push_back({v.x - 48, v.y, 0});
  const int32_t idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  m.SetVertices(p);
  m.SetColors(c);
  m.SetUVs(0, uv);
  m.SetTriangles(idx);
  mat->SetColor("_Color", {0, 1, 0, 1});
  Image d = Frame();
  EXPECT_PIXEL(d, 8, 24, kGreen);
  EXPECT_PIXEL(d, 56, 24, kGreen);
  EXPECT_PIXEL(d, 32, 24, kBlue);
  EXPECT_EQ(cmd->size(), 1);
  EXPECT_EQ(m.bufferAllocations(), allocations + 4);  // every channel grew

  // Cleared in place, it draws nothing.
  m.Clear();
  EXPECT_PIXEL(Frame(), 56, 24, kBlue);
}

TEST_F(CameraTest, SceneThenEventBuffersInAttachOrder) {
  Camera& cam = PixelCamera();
  auto draw = [&](float x0, float x1, Color32 c) {
    auto cmd = std::make_shared<CommandBuffer>();
    cmd->DrawMesh(Quad(x0, 8, x1, 40, c), Matrix4x4::identity(), DefaultMaterial());
    return cmd;
  };
  // Each later layer covers part of the one before.
  cam.AddCommandBuffer(CameraEvent::AfterEffects, draw(40, 64, kWhite));
  cam.AddCommandBuffer(CameraEvent::AfterScene, draw(16, 64, kGreen));
  cam.AddCommandBuffer(CameraEvent::AfterScene, draw(24, 64, kYellow));
  cam.AddCommandBuffer(CameraEvent::BeforeScene, draw(0, 64, kRed));
  renderer->DrawMesh(Quad(8, 8, 64, 40, kBlue), Matrix4x4::identity(), DefaultMaterial());
  // The scene quad is blue, like the clear: tell them apart by a clear of another colour.
  cam.backgroundColor = {0, 0, 0, 1};
  Image img = Frame();
  EXPECT_TRUE(img.WritePng(OutputPath("camera_events.png")));
  EXPECT_PIXEL(img, 4, 24, kRed);      // BeforeScene, after the clear
  EXPECT_PIXEL(img, 12, 24, kBlue);    // the scene over it
  EXPECT_PIXEL(img, 20, 24, kGreen);   // then AfterScene, first attached
  EXPECT_PIXEL(img, 30, 24, kYellow);  // second attached
  EXPECT_PIXEL(img, 50, 24, kWhite);   // AfterEffects last
  EXPECT_PIXEL(img, 30, 2, Color32(0, 0, 0, 255));
  EXPECT_EQ(cam.commandBufferCount(), 4);

  cam.RemoveCommandBuffers(CameraEvent::AfterScene);
  EXPECT_PIXEL(Frame(), 30, 24, kRed);  // the scene is gone after its frame; BeforeScene shows
}

TEST_F(CameraTest, CameraDepthOrdersRenderTextureUseAndViewportRects) {
  // A camera at lower depth draws into a texture that the screen camera then samples; the
  // screen camera is created first, so only depth makes the order right.
  Camera& screenCam = PixelCamera({0, 0, 1, 1});
  auto rt = std::make_shared<render::RenderTexture>(16, 16);
  auto& o = engine::SceneObject::Create("offscreen");
  o.GetTransform().SetPosition({8, 8, -10});
  Camera& rtCam = o.AddComponent<Camera>();
  rtCam.orthographic = true;
  rtCam.orthographicSize = 8;
  rtCam.targetTexture = rt;
  rtCam.depth = -1;
  rtCam.backgroundColor = {1, 1, 0, 1};
  renderer->DrawMesh(Quad(0, 0, 8, 16, kRed), Matrix4x4::identity(), DefaultMaterial(), &rtCam);

  auto sampled = DefaultMaterial();
  sampled->SetMainTexture(rt);
  renderer->DrawMesh(Quad(0, 0, 32, 48, kWhite), Matrix4x4::identity(), sampled, &screenCam);

  // A third camera draws only into the right quarter of the screen.
  auto& side = engine::SceneObject::Create("side");
  side.GetTransform().SetPosition({0, 0, -10});
  Camera& sideCam = side.AddComponent<Camera>();
  sideCam.orthographic = true;
  sideCam.rect = {0.75f, 0, 0.25f, 1};
  sideCam.backgroundColor = {0, 1, 0, 1};
  sideCam.depth = 1;

  Image img = Frame();
  EXPECT_TRUE(img.WritePng(OutputPath("render_texture.png")));
  EXPECT_PIXEL(img, 8, 24, kRed);      // left half of the texture
  EXPECT_PIXEL(img, 24, 24, kYellow);  // its clear colour
  EXPECT_PIXEL(img, 40, 24, kBlue);    // the screen camera's clear
  EXPECT_PIXEL(img, 47, 24, kBlue);
  EXPECT_PIXEL(img, 48, 24, kGreen);  // the side camera's viewport
  EXPECT_PIXEL(img, 63, 0, kGreen);

  Image rtImage;
  ASSERT_TRUE(renderer->Capture(rtCam, rtImage));
  EXPECT_EQ(rtImage.width(), 16);
  EXPECT_PIXEL(rtImage, 2, 2, kRed);
  EXPECT_PIXEL(rtImage, 13, 13, kYellow);
  Image sideImage;
  ASSERT_TRUE(renderer->Capture(sideCam, sideImage));
  EXPECT_EQ(sideImage.width(), 16);
  EXPECT_EQ(sideImage.height(), kHeight);
}

}  // namespace
}  // namespace render_test
