// Drawing through the real GL path: colours, textures and blending, shader variants and
// properties, refused meshes and shaders, and capture to PNG.

#include <filesystem>

#include "platform/assets/Texture2D.h"
#include "platform/engine/Console.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Texture.h"
#include "tests/platform/render/RenderFixture.h"

namespace render_test {
namespace {

using render::Image;
using render::Material;
using render::Texture2D;

constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};
constexpr Color32 kBlack{0, 0, 0, 255};

using DrawTest = RenderFixture;

bool IsRed(Color32 c) {
  return c.r > 200 && c.g < 50 && c.b < 50;
}

TEST_F(DrawTest, ColouredQuadCoversExactlyItsPixels) {
  PixelCamera();
  renderer->DrawMesh(Quad(16, 12, 48, 36, kRed), engine::Matrix4x4::identity(), DefaultMaterial());
  Image img = Frame();
  ASSERT_TRUE(img.WritePng(OutputPath("coloured_quad.png")));

  EXPECT_PIXEL(img, 32, 24, kRed);
  EXPECT_PIXEL(img, 2, 2, kBlue);
  EXPECT_PIXEL(img, 61, 45, kBlue);
  const render::PixelBounds ink = img.BoundsWhere(IsRed);
  EXPECT_EQ(ink.xMin, 16);
  EXPECT_EQ(ink.xMax, 47);
  EXPECT_EQ(ink.yMin, kHeight - 36);  // world y grows up, image rows grow down
  EXPECT_EQ(ink.yMax, kHeight - 1 - 12);
  EXPECT_EQ(ink.count, 32 * 24);
  EXPECT_EQ(renderer->drawCount(), 1);

  // The scene is one frame's: the next frame shows only the clear.
  Image next = Frame();
  EXPECT_PIXEL(next, 32, 24, kBlue);
}

TEST_F(DrawTest, IndicesPastSixteenBitsReachTheirVertices) {
  // 70,000 vertices off screen, then the quad's four: indices 70,000 and up must not wrap.
  constexpr int kFar = 70000;
  std::vector<Vector3> p(kFar, Vector3{-1000, -1000, 0});
  for (Vector3 v : {Vector3{8, 8, 0}, Vector3{24, 8, 0}, Vector3{24, 24, 0}, Vector3{8, 24, 0}})
    p.push_back(v);
  const uint32_t idx[6] = {kFar, kFar + 1, kFar + 2, kFar, kFar + 2, kFar + 3};
  auto mesh = std::make_shared<render::Mesh>("big");
  mesh->SetVertices(p);
  mesh->SetIndices(idx);
  EXPECT_EQ(mesh->vertexCount(), kFar + 4);
  PixelCamera();
  renderer->DrawMesh(mesh, engine::Matrix4x4::identity(), DefaultMaterial());
  Image img = Frame();
  EXPECT_PIXEL(img, 16, kHeight - 16, Color32(255, 255, 255, 255));  // no colours: white
  EXPECT_EQ(img.BoundsWhere([](Color32 c) { return c.r > 200; }).count, 16 * 16);
}

TEST_F(DrawTest, OverlaysDrawInScreenPixelsAfterEveryCamera) {
  // The camera's units are not pixels here; the overlay's are.
  render::Camera& cam = PixelCamera();
  cam.orthographicSize = 1;
  auto overlay = std::make_shared<render::CommandBuffer>("overlay");
  overlay->DrawMesh(Quad(0, 0, 10, 10, kGreen), engine::Matrix4x4::identity(), DefaultMaterial());
  renderer->AddOverlay(overlay);
  renderer->DrawMesh(Quad(-100, -100, 100, 100, kRed), engine::Matrix4x4::identity(),
                     DefaultMaterial());
  Image img = Frame();
  const render::PixelBounds green =
      img.BoundsWhere([](Color32 c) { return c.g > 200 && c.r < 50; });
  EXPECT_EQ(green.xMin, 0);
  EXPECT_EQ(green.xMax, 9);
  EXPECT_EQ(green.yMin, kHeight - 10);  // bottom-left corner of the screen
  EXPECT_EQ(green.yMax, kHeight - 1);
  EXPECT_PIXEL(img, 32, 24, kRed);  // the camera's scene underneath
  renderer->RemoveOverlay(overlay);
  EXPECT_PIXEL(Frame(), 2, kHeight - 2, kBlue);
}

TEST_F(DrawTest, PngTextureKeepsItsTopRowUpAndBlendsByAlpha) {
  // 2x2: red and half-transparent green on top, blue and fully transparent white below.
  Image src(2, 2);
  src.Set(0, 0, kRed);
  src.Set(1, 0, {0, 255, 0, 128});
  src.Set(0, 1, kBlue);
  src.Set(1, 1, {255, 255, 255, 0});
  auto png = Texture2D::FromPng(src.EncodePng().value());
  ASSERT_TRUE(png) << png.error();
  auto tex = png.value();
  tex->filterMode = render::FilterMode::Point;
  auto mat = DefaultMaterial();
  mat->SetMainTexture(tex);

  PixelCamera({0, 0, 0, 1});
  renderer->DrawMesh(Quad(0, 0, kWidth, kHeight, {255, 255, 255, 255}),
                     engine::Matrix4x4::identity(), mat);
  Image img = Frame();
  EXPECT_TRUE(img.WritePng(OutputPath("textured_quad.png")));
  EXPECT_PIXEL(img, 8, 8, kRed);                      // top-left
  EXPECT_PIXEL(img, 56, 8, Color32(0, 128, 0, 255));  // half green over black
  EXPECT_PIXEL(img, 8, 40, kBlue);                    // bottom-left
  EXPECT_PIXEL(img, 56, 40, kBlack);                  // transparent: background shows

  // Vertex colour and _Color multiply the texture.
  mat->SetColor("_Color", {1, 1, 1, 0.5f});
  renderer->DrawMesh(Quad(0, 0, kWidth, kHeight, {255, 255, 255, 255}),
                     engine::Matrix4x4::identity(), mat);
  Image half = Frame();
  EXPECT_PIXEL(half, 8, 8, Color32(128, 0, 0, 255));
}

TEST_F(DrawTest, AlphaTextureSamplesAsCoverageAndApplyUploadsNewPixels) {
  // The text atlas form: one byte of coverage per pixel, refilled and applied in place.
  auto atlas = std::make_shared<Texture2D>(2, 1, render::TextureFormat::Alpha8);
  atlas->filterMode = render::FilterMode::Point;
  const uint8_t left[2] = {255, 0};
  ASSERT_TRUE(atlas->SetPixels(left));
  atlas->Apply();
  auto mat = DefaultMaterial();
  mat->SetMainTexture(atlas);
  mat->SetColor("_Color", {1, 1, 0, 1});
  auto quad = Quad(0, 0, kWidth, kHeight, {255, 255, 255, 255});

  PixelCamera({0, 0, 0, 1});
  renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
  Image img = Frame();
  EXPECT_PIXEL(img, 10, 24, Color32(255, 255, 0, 255));
  EXPECT_PIXEL(img, 54, 24, kBlack);

  // Without Apply the drawn pixels stay; after it, the new ones show.
  const uint8_t right[2] = {0, 255};
  ASSERT_TRUE(atlas->SetPixels(right));
  renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
  EXPECT_PIXEL(Frame(), 10, 24, Color32(255, 255, 0, 255));
  atlas->Apply();
  renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
  Image applied = Frame();
  EXPECT_PIXEL(applied, 10, 24, kBlack);
  EXPECT_PIXEL(applied, 54, 24, Color32(255, 255, 0, 255));

  // A producer with its own version counter: copied once per version, growing as it likes.
  std::vector<uint8_t> grown = {255, 255, 0, 0};
  EXPECT_TRUE(atlas->UpdateFrom(grown, 4, 1, render::TextureFormat::Alpha8, 7));
  grown[3] = 255;
  EXPECT_FALSE(atlas->UpdateFrom(grown, 4, 1, render::TextureFormat::Alpha8, 7));
  renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
  Image grownImg = Frame();
  EXPECT_PIXEL(grownImg, 24, 24, Color32(255, 255, 0, 255));
  EXPECT_PIXEL(grownImg, 60, 24, kBlack);  // version 7's pixels, not the later edit
  EXPECT_TRUE(atlas->UpdateFrom(grown, 4, 1, render::TextureFormat::Alpha8, 8));
  renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
  EXPECT_PIXEL(Frame(), 60, 24, Color32(255, 255, 0, 255));

  // A size that does not match the byte count is refused and changes nothing.
  engine::ConsoleCapture log;
  const uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(atlas->SetPixels(three));
  EXPECT_EQ(atlas->width(), 4);
  EXPECT_EQ(atlas->GetPixel(3, 0).a, 255);
  EXPECT_TRUE(log.Contains("pixels unchanged"));
}

TEST_F(DrawTest, KeywordVariantsAndFloatPropertiesPickWhatIsDrawn) {
  renderer->shaders().Register("Test/Keyword", {R"(
void main() { gl_Position = uViewProj * uModel * vec4(aPosition, 1.0); })",
                                                R"(
uniform float _Level;
out vec4 fragColor;
void main() {
#ifdef GREEN_ON
  fragColor = vec4(0.0, 1.0, _Level, 1.0);
#else
  fragColor = vec4(1.0, 0.0, _Level, 1.0);
#endif
})",
                                                {render::BlendMode::Off},
                                                {{"_Level", {0.25f, 0, 0, 0}}}});
  auto shader = renderer->shaders().Find("Test/Keyword");
  ASSERT_TRUE(shader);
  auto mat = std::make_shared<Material>(shader);
  auto quad = Quad(0, 0, kWidth, kHeight, {255, 255, 255, 255});
  PixelCamera();
  auto draw = [&] {
    renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
    return Frame().At(32, 24);
  };

  EXPECT_PRED2(Near, draw(), Color32(255, 0, 64, 255));  // shader default for _Level
  renderer->SetGlobalFloat("_Level", 1.0f);
  EXPECT_PRED2(Near, draw(), Color32(255, 0, 255, 255));  // the global
  mat->EnableKeyword("GREEN_ON");
  EXPECT_PRED2(Near, draw(), Color32(0, 255, 255, 255));
  mat->SetFloat("_Level", 0.0f);
  EXPECT_PRED2(Near, draw(), Color32(0, 255, 0, 255));  // the material beats the global
  mat->SetFloat("_Level", 0.5f);
  EXPECT_PRED2(Near, draw(), Color32(0, 255, 128, 255));  // its new value, same name
  mat->DisableKeyword("GREEN_ON");
  EXPECT_PRED2(Near, draw(), Color32(255, 0, 128, 255));
  EXPECT_EQ(shader->variantCount(), 2);
  EXPECT_FALSE(renderer->shaders().Has("Test/Missing"));
}

TEST_F(DrawTest, UndrawableMeshesAndShadersAreRefusedWithOneErrorEach) {
  PixelCamera();
  auto badIndex = Quad(0, 0, 32, 48, kRed);
  const int32_t past[6] = {0, 1, 2, 0, 2, 4};  // vertex 4 does not exist
  badIndex->SetTriangles(past);
  auto badColours = Quad(32, 0, 64, 48, kRed);
  const Color32 three[3] = {kRed, kRed, kRed};
  badColours->SetColors(three);
  auto negative = Quad(0, 0, 64, 48, kRed);
  const int32_t neg[3] = {0, -1, 2};
  negative->SetTriangles(neg);
  renderer->shaders().Register("Test/Broken", {"void main() { gl_Position = nope; }",
                                               "out vec4 c; void main() { c = vec4(1.0); }"});
  auto broken = std::make_shared<Material>(renderer->shaders().Find("Test/Broken"));

  engine::ConsoleCapture log;
  for (int frame = 0; frame < 2; ++frame) {
    renderer->DrawMesh(badIndex, engine::Matrix4x4::identity(), DefaultMaterial());
    renderer->DrawMesh(badColours, engine::Matrix4x4::identity(), DefaultMaterial());
    renderer->DrawMesh(negative, engine::Matrix4x4::identity(), DefaultMaterial());
    renderer->DrawMesh(Quad(0, 0, 64, 48, kRed), engine::Matrix4x4::identity(), broken);
    Image img = Frame();
    EXPECT_PIXEL(img, 16, 24, kBlue);
    EXPECT_PIXEL(img, 48, 24, kBlue);
    EXPECT_EQ(renderer->drawCount(), 0);
  }
  const auto errors = log.Lines(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_NE(errors[0].find("an index is past the last of 4 vertices"), std::string::npos);
  EXPECT_NE(errors[1].find("colour count does not match the vertex count 4"), std::string::npos);
  EXPECT_NE(errors[2].find("an index is past"), std::string::npos);
  EXPECT_NE(errors[3].find("Shader 'Test/Broken' (no keywords) does not compile"),
            std::string::npos);

  // Fixed in place, the same mesh draws.
  badColours->SetColors(std::vector<Color32>(4, kRed));
  renderer->DrawMesh(badColours, engine::Matrix4x4::identity(), DefaultMaterial());
  EXPECT_PIXEL(Frame(), 48, 24, kRed);
}

TEST_F(DrawTest, ObjectsOutliveTheirRendererAndDrawAgainInTheNextOne) {
  auto tex = std::make_shared<Texture2D>(1, 1);
  tex->SetPixel(0, 0, kGreen);
  tex->Apply();
  auto mat = DefaultMaterial();
  mat->SetMainTexture(tex);
  auto rt = std::make_shared<render::RenderTexture>(8, 8);
  auto quad = Quad(0, 0, kWidth, kHeight, {255, 255, 255, 255});
  render::Camera& cam = PixelCamera();
  cam.targetTexture = rt;
  renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
  engine::Engine::Step(1.0f / 60);

  // GL names of the first context are gone with it; the CPU objects (the shader of the first
  // renderer's registry too) upload again.
  renderer = std::make_unique<render::Renderer>(render::RendererOptions{kWidth, kHeight});
  cam.targetTexture = nullptr;
  renderer->DrawMesh(quad, engine::Matrix4x4::identity(), mat);
  EXPECT_PIXEL(Frame(), 32, 24, kGreen);
  renderer.reset();
  quad.reset();
  mat.reset();
  tex.reset();
  rt.reset();  // destroyed with no context at all: nothing to touch
}

TEST_F(DrawTest, CaptureWritesAPngThatReadsBackTheSamePixels) {
  PixelCamera();
  renderer->DrawMesh(Quad(8, 8, 24, 40, kGreen), engine::Matrix4x4::identity(), DefaultMaterial());
  Image img = Frame();
  const std::string path = OutputPath("capture.png");
  auto written = img.WritePng(path);
  ASSERT_TRUE(written) << written.error();

  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto png = assets::Texture2D::DecodePng(bytes);
  ASSERT_TRUE(png) << png.error();
  const auto& decoded = png.value();
  ASSERT_EQ(decoded->width(), kWidth);
  ASSERT_EQ(decoded->height(), kHeight);
  EXPECT_TRUE(std::equal(decoded->pixels().begin(), decoded->pixels().end(), img.pixels().begin()));
  EXPECT_PIXEL(img, 16, 24, kGreen);

  // A path that cannot be written fails and leaves no file behind.
  const std::string bad = OutputPath("missing-dir/x.png");
  EXPECT_FALSE(img.WritePng(bad));
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_FALSE(std::filesystem::exists(bad + ".part"));
}

}  // namespace
}  // namespace render_test
