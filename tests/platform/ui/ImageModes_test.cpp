// Image modes, RawImage, a sprite from an asset package, world-space canvases and nested canvas
// sorting, drawn through the context's renderer and checked by pixels (PNGs in <build>/ui-out/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Raycast.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Registration.h"
#include "tests/platform/assets/AssetTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/UiFixture.h"

namespace {

using engine::Color32;
using engine::SceneObject;
using engine::Vector2;

constexpr int kW = 200, kH = 100;
constexpr Color32 kBack{20, 20, 20, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

class ImageModesTest : public korvo::test::UiFixture {
 protected:
  void SetUp() override {
    StartDrawing(kW, kH);
    camera_ = engine::FindObjectOfType<render::Camera>();
  }
  static SceneObject& Rect(SceneObject& parent, Vector2 offset, Vector2 size) {
    return MakeRect(parent, "r", offset, size);
  }
  // 2x2 texels: red, green (bottom row), blue, white (top row); nearest filtering. Texture
  // rows count from the top.
  static std::shared_ptr<render::Texture2D> Checker() {
    auto t = std::make_shared<render::Texture2D>(2, 2);
    t->filterMode = render::FilterMode::Point;
    t->SetPixel(0, 1, kRed);
    t->SetPixel(1, 1, kGreen);
    t->SetPixel(0, 0, kBlue);
    t->SetPixel(1, 0, kWhite);
    t->Apply();
    return t;
  }
  static int Count(const render::Image& img, Color32 c) {
    return img.BoundsWhere([c](Color32 p) { return Near(p, c); }).count;
  }

  render::Camera* camera_ = nullptr;
};

// Tiled repeats the 2x2 texture at one texel per unit; filled shows the fraction from its
// origin with the texture cut, not squeezed; preserveAspect keeps the texture square.
TEST_F(ImageModesTest, TiledFilledAndPreserveAspectDrawTheirShapes) {
  auto tex = Checker();
  SceneObject& canvas = MakeCanvas();
  // Tiled 8x4 at rect (10..18, 10..14): red at even x / even y from its bottom-left.
  auto& tiled = Rect(canvas, {-86, -38}, {8, 4}).AddComponent<ui::Image>();
  tiled.SetTexture(tex);
  tiled.SetType(ui::ImageType::Tiled);
  // Filled horizontally from the right, 40x20 at (60..100, 40..60), half shown: x 80..100, the
  // texture's right column (green below, white above).
  auto& filled = Rect(canvas, {-20, 0}, {40, 20}).AddComponent<ui::Image>();
  filled.SetTexture(tex);
  filled.SetType(ui::ImageType::Filled);
  filled.SetFillOrigin(1);
  filled.SetFillAmount(0.5f);
  // Simple with preserveAspect in a 60x20 rect at (120..180, 40..60): a 20x20 square centred.
  auto& square = Rect(canvas, {50, 0}, {60, 20}).AddComponent<ui::Image>();
  square.SetTexture(tex);
  square.SetPreserveAspect(true);

  render::Image img = Frame("image-modes.png");
  struct Point {
    const char* what;
    int x, y;
    Color32 colour;
  } points[] = {
      {"tile 0,0", 10, 10, kRed},       {"tile 1,0", 11, 10, kGreen},
      {"tile 2,0", 12, 10, kRed},       {"tile 0,1", 10, 11, kBlue},
      {"tile 7,3", 17, 13, kWhite},     {"past tiles", 19, 10, kBack},
      {"fill cut", 70, 45, kBack},      {"fill bottom", 85, 45, kGreen},
      {"fill top", 95, 55, kWhite},     {"square left", 125, 50, kBack},
      {"square BL", 141, 41, kRed},     {"square TR", 158, 58, kWhite},
      {"square right", 175, 50, kBack},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.what);
    EXPECT_PRED2(NearPixel, At(img, p.x, p.y), p.colour);
  }
  EXPECT_EQ(Count(img, kRed), 8 + 100) << "one texel in each of the 8 tiles, a quarter square";

  filled.SetFillMethod(ui::FillMethod::Vertical);
  filled.SetFillOrigin(0);
  filled.SetFillAmount(0.25f);  // the bottom 5 rows, the texture's bottom row
  img = Frame("image-filled-vertical.png");
  EXPECT_PRED2(NearPixel, At(img, 65, 42), kRed);
  EXPECT_PRED2(NearPixel, At(img, 95, 42), kGreen);
  EXPECT_PRED2(NearPixel, At(img, 65, 48), kBack);
}

// A raw image draws the part of its texture its uv rect names.
TEST_F(ImageModesTest, RawImageDrawsItsUvRect) {
  SceneObject& canvas = MakeCanvas();
  auto& raw = Rect(canvas, {0, 0}, {40, 40}).AddComponent<ui::RawImage>();
  raw.SetTexture(Checker());
  raw.SetUvRect({0.5f, 0, 0.5f, 1});  // the right column: green below, white above
  render::Image img = Frame("raw-image.png");
  EXPECT_PRED2(NearPixel, At(img, 85, 35), kGreen);
  EXPECT_PRED2(NearPixel, At(img, 115, 35), kGreen);
  EXPECT_PRED2(NearPixel, At(img, 85, 65), kWhite);
  EXPECT_EQ(Count(img, kRed), 0);
}

// An image's sprite named by its location loads from the asset package (PNG decoded by the
// asset system) at its first draw.
TEST_F(ImageModesTest, SpriteFromTheAssetPackageIsDrawn) {
  assets::test::TempDir dir;
  const std::string location = "Assets/HotUpdateResources/UI/checker.png";
  render::Image png(2, 2);
  png.Set(0, 1, kRed);  // rows from the top: the bottom row is y 1
  png.Set(1, 1, kGreen);
  png.Set(0, 0, kBlue);
  png.Set(1, 0, kWhite);
  assets::test::WriteFile(dir.path() / location, png.EncodePng().value());
  assets::AssetSystem::Initialize();
  assets::Package* package = assets::AssetSystem::CreatePackage("Main");
  auto init = package->InitializeAsync(assets::EditorSimulateParameters{dir.path()});
  init->WaitForAsyncComplete();
  ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
  assets::AssetSystem::SetDefaultPackage(package);

  SceneObject& canvas = MakeCanvas();
  auto& image = Rect(canvas, {0, 0}, {40, 40}).AddComponent<ui::Image>();
  image.SetSprite(location);
  render::Image img = Frame("sprite-from-package.png");
  // Linear filtering blends the middle; the corners are the texels'.
  EXPECT_PRED2(NearPixel, At(img, 81, 31), kRed);
  EXPECT_PRED2(NearPixel, At(img, 118, 31), kGreen);
  EXPECT_PRED2(NearPixel, At(img, 81, 68), kBlue);
  EXPECT_PRED2(NearPixel, At(img, 118, 68), kWhite);
  EXPECT_EQ(package->RefCount(location), 0) << "the decoded asset went back after the upload";
}

// A world-space canvas stays where its transform is, is drawn by the camera in the scene and
// takes pointer hits through its event camera.
TEST_F(ImageModesTest, WorldSpaceCanvasIsDrawnWhereItsTransformIs) {
  camera_->orthographic = true;
  camera_->orthographicSize = 5;  // 10 world units tall: 10 pixels per unit
  camera_->GetTransform().SetPosition({0, 0, -10});
  SceneObject& canvas = MakeCanvas("world");
  auto& cv = *canvas.GetComponent<ui::Canvas>();
  cv.renderMode = ui::RenderMode::WorldSpace;
  cv.worldCamera = camera_;
  cv.SetEnabled(false);
  cv.SetEnabled(true);
  auto& rt = *canvas.GetComponent<ui::RectTransform>();
  rt.SetSizeDelta({200, 100});
  canvas.GetTransform().SetPosition({-3, 1, 0});
  canvas.GetTransform().SetLocalScale({0.01f, 0.01f, 0.01f});  // 100 units per world unit
  auto& box = Rect(canvas, {0, 0}, {200, 100}).AddComponent<ui::Image>();
  box.SetColor({1, 0, 0, 1});
  render::Image img = Frame("world-canvas.png");
  // 2x1 world units centred at (-3, 1): pixels 60..80 across, 55..65 up.
  render::PixelBounds ink = img.BoundsWhere([](Color32 c) { return Near(c, kRed); });
  EXPECT_NEAR(ink.xMin, 60, 1);
  EXPECT_NEAR(ink.width(), 20, 1);
  EXPECT_NEAR(kH - 1 - ink.yMax, 55, 1);
  EXPECT_NEAR(ink.height(), 10, 1);
  EXPECT_EQ(ui::RaycastTopmost({70, 60}), &box);
  EXPECT_EQ(ui::RaycastTopmost({100, 50}), nullptr);
}

// Nested canvases that override sorting draw their subtree by their order among the root's
// graphics (and take hits the same way); one that does not draws in tree order.
TEST_F(ImageModesTest, NestedCanvasesOverridingSortingDrawByTheirOrder) {
  SceneObject& root = MakeCanvas();
  SceneObject& high = Rect(root, {0, 0}, {200, 100});
  auto& highCanvas = high.AddComponent<ui::Canvas>();
  highCanvas.overrideSorting = true;
  highCanvas.sortingOrder = 5;
  auto& red = Rect(high, {0, 0}, {40, 40}).AddComponent<ui::Image>();
  red.SetColor({1, 0, 0, 1});
  auto& green = Rect(root, {10, 0}, {40, 40}).AddComponent<ui::Image>();  // later in the tree
  green.SetColor({0, 1, 0, 1});
  render::Image img = Frame("nested-sorting.png");
  EXPECT_PRED2(NearPixel, At(img, 105, 50), kRed) << "order 5 over the root's order 0";
  EXPECT_EQ(ui::RaycastTopmost({105, 50}), &red);

  highCanvas.sortingOrder = -1;
  img = Frame("nested-sorting-below.png");
  EXPECT_PRED2(NearPixel, At(img, 105, 50), kGreen);
  highCanvas.overrideSorting = false;
  img = Frame("nested-sorting-off.png");
  EXPECT_PRED2(NearPixel, At(img, 105, 50), kGreen) << "tree order";
  EXPECT_EQ(ui::RaycastTopmost({105, 50}), &green);
}

// A rect mask shows its children only inside its rect, with texture coordinates cut along
// (not squeezed), follows the mask when it moves, and keeps hits outside it from them.
TEST_F(ImageModesTest, RectMaskCutsItsChildrenToItsRect) {
  SceneObject& canvas = MakeCanvas();
  SceneObject& mask = Rect(canvas, {0, 0}, {40, 40});  // 80..120 x 30..70
  mask.AddComponent<ui::RectMask2D>();
  // 80x40 at 60..140 x 30..70: left half red-ish texels, right half green-ish.
  auto& wide = Rect(mask, {0, 0}, {80, 40}).AddComponent<ui::Image>();
  wide.SetTexture(Checker());
  render::Image img = Frame("mask.png");
  EXPECT_PRED2(NearPixel, At(img, 70, 35), kBack) << "cut on the left";
  EXPECT_PRED2(NearPixel, At(img, 130, 35), kBack) << "cut on the right";
  EXPECT_PRED2(NearPixel, At(img, 85, 35), kRed) << "the texture is cut, not squeezed";
  EXPECT_PRED2(NearPixel, At(img, 115, 35), kGreen);
  EXPECT_PRED2(NearPixel, At(img, 85, 65), kBlue);
  render::PixelBounds ink = img.BoundsWhere([](Color32 c) { return !Near(c, kBack); });
  EXPECT_EQ(ink.xMin, 80);
  EXPECT_EQ(ink.width(), 40);
  EXPECT_EQ(ui::RaycastTopmost({100, 50}), &wide);
  EXPECT_EQ(ui::RaycastTopmost({70, 50}), nullptr) << "outside the mask";

  // The mask moves right by 20: the visible window follows, the image stays.
  mask.GetComponent<ui::RectTransform>()->SetAnchoredPosition({20, 0});
  wide.GetComponent<ui::RectTransform>()->SetAnchoredPosition({-20, 0});
  img = Frame("mask-moved.png");
  ink = img.BoundsWhere([](Color32 c) { return !Near(c, kBack); });
  EXPECT_EQ(ink.xMin, 100);
  EXPECT_EQ(ink.width(), 40);
  EXPECT_PRED2(NearPixel, At(img, 105, 35), kGreen);

  mask.GetComponent<ui::RectMask2D>()->SetEnabled(false);
  img = Frame("mask-off.png");
  ink = img.BoundsWhere([](Color32 c) { return !Near(c, kBack); });
  EXPECT_EQ(ink.width(), 80);
}

}  // namespace
