// The UI toolkit drawn for real through the context's renderer (EGL on llvmpipe), checked by
// pixels of the captured screen. PNGs of every frame go to <build>/ui-out/ for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/text/FontLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Raycast.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Registration.h"
#include "platform/ui/Text.h"
#include "platform/ui/VertexHelper.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/UiFixture.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::SceneObject;
using engine::Vector2;

constexpr int kWidth = 200;
constexpr int kHeight = 100;

std::string Str(Color32 c) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d,%d)", c.r, c.g, c.b);
  return text;
}

#define EXPECT_SCREEN_PIXEL(img, x, y, colour)     \
  EXPECT_TRUE(Near(At((img), (x), (y)), (colour))) \
      << "pixel (" << (x) << "," << (y) << " from bottom-left) is " << Str(At((img), (x), (y)))

// Moves a shape's vertices right by `dx` canvas units: a mesh effect for the test.
class ShiftRight : public ui::BaseMeshEffect {
 public:
  float dx = 0;
  void ModifyMesh(ui::VertexHelper& vh) override {
    ui::UIVertex v;
    for (int i = 0; i < vh.currentVertCount(); ++i) {
      vh.PopulateUIVertex(v, i);
      v.position.x += dx;
      vh.SetUIVertex(v, i);
    }
  }
};

// Turns every vertex blue.
class Blue : public ui::BaseMeshEffect {
 public:
  void ModifyMesh(ui::VertexHelper& vh) override {
    ui::UIVertex v;
    for (int i = 0; i < vh.currentVertCount(); ++i) {
      vh.PopulateUIVertex(v, i);
      v.color = {0, 0, 255, 255};
      vh.SetUIVertex(v, i);
    }
  }
};

class UiDrawTest : public korvo::test::UiFixture {
 protected:
  void SetUp() override { StartDrawing(kWidth, kHeight); }

  ui::Image& ColourImage(SceneObject& parent, const std::string& name, Vector2 offset, Vector2 size,
                         Color colour) {
    auto& img = MakeRect(parent, name, offset, size).AddComponent<ui::Image>();
    img.SetColor(colour);
    return img;
  }

  static render::PixelBounds Ink(const render::Image& img, Color32 colour) {
    return img.BoundsWhere([colour](Color32 c) { return Near(c, colour); });
  }
};

TEST(UiContextServices, RendererAndFontsAreCreatedOnFirstUseOncePerContext) {
  korvo::test::ScopedContext outer;
  ui::RegisterTypes();
  // A canvas with an image, frames run: still no renderer (nothing opened EGL).
  SceneObject& canvas = SceneObject::Create("canvas");
  canvas.AddComponent<ui::RectTransform>();
  canvas.AddComponent<ui::Canvas>();
  SceneObject& box = SceneObject::Create("box", canvas.GetTransform());
  box.AddComponent<ui::RectTransform>();
  box.AddComponent<ui::Image>();
  engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(render::Renderer::CurrentIfCreated(), nullptr);

  render::Renderer& r = render::Renderer::Current();
  engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(r.drawCount(), 1) << "the canvas found the renderer made after it";
  EXPECT_EQ(&render::Renderer::Current(), &r);
  EXPECT_EQ(render::Renderer::CurrentIfCreated(), &r);
  text::FontLibrary& fonts = text::FontLibrary::Current();
  EXPECT_EQ(&text::FontLibrary::Current(), &fonts);
  {
    korvo::test::ScopedContext inner;
    EXPECT_EQ(render::Renderer::CurrentIfCreated(), nullptr);
    EXPECT_NE(&text::FontLibrary::Current(), &fonts);
  }
  EXPECT_EQ(render::Renderer::CurrentIfCreated(), &r);
}

// Colour quads land on their rects; later siblings draw over earlier ones; mesh effects edit
// the vertices in component order; a change after the first frame is redrawn.
TEST_F(UiDrawTest, ColouredImagesFillTheirRectsInHierarchyOrder) {
  SceneObject& canvas = MakeCanvas();
  // Red 60x40 centred at screen (60, 50); green 40x20 over its right part, at (90, 50).
  ColourImage(canvas, "red", {-40, 0}, {60, 40}, {1, 0, 0, 1});
  ColourImage(canvas, "green", {-10, 0}, {40, 20}, {0, 1, 0, 1});
  // A third one at (100, 85) that effects move right by 60 and make blue: lands at (160, 85).
  ui::Image& moved = ColourImage(canvas, "moved", {0, 35}, {20, 20}, {1, 1, 1, 1});
  moved.Object().AddComponent<ShiftRight>().dx = 60;
  moved.Object().AddComponent<Blue>();

  render::Image img = Frame("images.png");
  const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  render::PixelBounds r = Ink(img, red);
  EXPECT_EQ(r.xMin, 30);
  EXPECT_EQ(r.width(), 60);
  EXPECT_EQ(r.height(), 40);
  EXPECT_SCREEN_PIXEL(img, 35, 50, red);
  EXPECT_SCREEN_PIXEL(img, 85, 50, green);  // over the red
  EXPECT_SCREEN_PIXEL(img, 105, 50, green);
  EXPECT_SCREEN_PIXEL(img, 85, 65, red);  // above the green
  EXPECT_SCREEN_PIXEL(img, 5, 5, kBackground);
  // Both effects ran: shifted and recoloured; nothing at the unshifted place.
  EXPECT_SCREEN_PIXEL(img, 160, 85, blue);
  EXPECT_SCREEN_PIXEL(img, 100, 85, kBackground);

  // Dirty again: the colour and the rect change, the next frame shows it.
  ui::Image& red2 = *canvas.GetTransform().Find("red")->Object().GetComponent<ui::Image>();
  red2.SetColor({1, 1, 0, 1});
  red2.GetComponent<ui::RectTransform>()->SetSizeDelta({20, 40});
  img = Frame("images-changed.png");
  const Color32 yellow{255, 255, 0, 255};
  EXPECT_SCREEN_PIXEL(img, 60, 50, yellow);
  EXPECT_SCREEN_PIXEL(img, 40, 50, kBackground);
  EXPECT_TRUE(Ink(img, red).empty());
}

// Root canvases draw by sorting order, whatever their creation order, and the topmost one
// takes the pointer.
TEST_F(UiDrawTest, CanvasesDrawAndTakeHitsBySortingOrder) {
  SceneObject& top = MakeCanvas();
  top.GetComponent<ui::Canvas>()->sortingOrder = 1;
  ui::Image& red = ColourImage(top, "red", {0, 0}, {40, 40}, {1, 0, 0, 1});
  SceneObject& bottom = MakeCanvas();
  ui::Image& green = ColourImage(bottom, "green", {10, 0}, {40, 40}, {0, 1, 0, 1});

  render::Image img = Frame("sorting.png");
  EXPECT_SCREEN_PIXEL(img, 105, 50, (Color32{255, 0, 0, 255}));  // the overlap
  EXPECT_SCREEN_PIXEL(img, 125, 50, (Color32{0, 255, 0, 255}));
  EXPECT_EQ(ui::RaycastTopmost({105, 50}), &red);
  EXPECT_EQ(ui::RaycastTopmost({125, 50}), &green);

  // Reordered after the first frame: the next frame follows.
  top.GetComponent<ui::Canvas>()->sortingOrder = -1;
  img = Frame("sorting-changed.png");
  EXPECT_SCREEN_PIXEL(img, 105, 50, (Color32{0, 255, 0, 255}));
  EXPECT_EQ(ui::RaycastTopmost({105, 50}), &green);
}

// An 8x8 texture with a 2-texel blue frame and a white inside, drawn 80x40: sliced keeps the
// frame 2 pixels wide, simple stretches it to 10x5.
TEST_F(UiDrawTest, SlicedImageKeepsItsBordersWhereSimpleStretchesThem) {
  auto tex = std::make_shared<render::Texture2D>(8, 8);
  tex->filterMode = render::FilterMode::Point;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool frame = x < 2 || y < 2 || x >= 6 || y >= 6;
      tex->SetPixel(x, y, frame ? Color32{0, 0, 255, 255} : Color32{255, 255, 255, 255});
    }
  tex->Apply();
  SceneObject& canvas = MakeCanvas();
  // Left half: simple, centred at (50, 50); right half: sliced, at (150, 50). Rects start at
  // x = 10 / 110 and y = 30.
  ui::Image& simple = ColourImage(canvas, "simple", {-50, 0}, {80, 40}, {1, 1, 1, 1});
  ui::Image& sliced = ColourImage(canvas, "sliced", {50, 0}, {80, 40}, {1, 1, 1, 1});
  for (ui::Image* i : {&simple, &sliced}) {
    i->SetTexture(tex);
    i->SetBorder({2, 2, 2, 2});
  }
  sliced.SetType(ui::ImageType::Sliced);

  render::Image img = Frame("sliced.png");
  const Color32 blue{0, 0, 255, 255}, white{255, 255, 255, 255};
  struct Case {
    int dx, dy;  // from the rect's bottom-left corner
    Color32 simple, sliced;
  } cases[] = {
      {1, 20, blue, blue},     // inside both frames
      {5, 20, blue, white},    // 5 px in: still the first texels when stretched
      {40, 3, blue, white},    // bottom band: 5 px tall stretched, 2 px sliced
      {78, 38, blue, blue},    // top-right corner
      {40, 20, white, white},  // the middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.dx << "," << c.dy);
    EXPECT_SCREEN_PIXEL(img, 10 + c.dx, 30 + c.dy, c.simple);
    EXPECT_SCREEN_PIXEL(img, 110 + c.dx, 30 + c.dy, c.sliced);
  }
}

// The scaler's factor from the screen against the reference: a 20x10 image at the centre
// covers 20x10 times the factor in screen pixels.
TEST_F(UiDrawTest, ScalerSizesTheCanvasToTheReferenceResolution) {
  struct Case {
    const char* what;
    Vector2 reference;
    float match;
    int width, height;  // of the image's ink
  } cases[] = {
      {"match width: 200/100", {100, 100}, 0, 40, 20},
      {"match height: 100/100", {100, 100}, 1, 20, 10},
      {"halfway: sqrt(2*1)", {100, 100}, 0.5f, 28, 14},
      {"reference equal to the screen", {200, 100}, 0, 20, 10},
  };
  SceneObject& canvas = MakeCanvas();
  auto& scaler = canvas.AddComponent<ui::CanvasScaler>();
  scaler.uiScaleMode = ui::ScaleMode::ScaleWithScreenSize;
  ColourImage(canvas, "box", {0, 0}, {20, 10}, {1, 0, 0, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scaler.referenceResolution = c.reference;
    scaler.matchWidthOrHeight = c.match;
    render::Image img = Frame("scaler.png");
    render::PixelBounds ink = Ink(img, {255, 0, 0, 255});
    EXPECT_NEAR(ink.width(), c.width, 1);
    EXPECT_NEAR(ink.height(), c.height, 1);
    // Still centred on the screen.
    EXPECT_NEAR((ink.xMin + ink.xMax + 1) / 2.0, kWidth / 2.0, 1);
    EXPECT_NEAR((ink.yMin + ink.yMax + 1) / 2.0, kHeight / 2.0, 1);
  }
}

// A line of Chinese then Latin letters through the built-in font: ink in both halves, inside
// the rect, one line tall.
TEST_F(UiDrawTest, TextLineOfChineseAndLatinDrawsGlyphInk) {
  SceneObject& canvas = MakeCanvas();
  SceneObject& label = MakeRect(canvas, "label", {0, 0}, {180, 40});
  auto& text = label.AddComponent<ui::Text>();
  text.SetText("你好世界 Hello");
  text.SetFontSize(24);
  text.SetAlignment(ui::TextAlignment::MiddleCenter);
  text.SetColor({1, 1, 1, 1});

  render::Image img = Frame("text.png");
  auto bright = [](Color32 c) { return c.r > 128 && c.g > 128 && c.b > 128; };
  render::PixelBounds ink = img.BoundsWhere(bright);
  ASSERT_FALSE(ink.empty());
  // Inside the label's rect: x 10..190, rows 30..70 from the top too (centred vertically).
  EXPECT_GE(ink.xMin, 10);
  EXPECT_LE(ink.xMax, 190);
  EXPECT_GE(ink.yMin, 30);
  EXPECT_LE(ink.yMax, 70);
  // One line of a 24-pixel font, wider than tall, roughly centred.
  EXPECT_GE(ink.height(), 12);
  EXPECT_LE(ink.height(), 32);
  EXPECT_GT(ink.width(), 100);
  EXPECT_NEAR((ink.xMin + ink.xMax) / 2.0, kWidth / 2.0, 12);
  // The Chinese half (left of the space) and the Latin half both carry ink.
  int left = 0, right = 0;
  for (int y = ink.yMin; y <= ink.yMax; ++y)
    for (int x = ink.xMin; x <= ink.xMax; ++x)
      if (bright(img.At(x, y))) {
        if (x < kWidth / 2 - 10) ++left;
        if (x > kWidth / 2 + 10) ++right;
      }
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 50);

  // A new string redraws with the atlas texture updated.
  text.SetText("Hi");
  render::PixelBounds small = Frame("text-changed.png").BoundsWhere(bright);
  ASSERT_FALSE(small.empty());
  EXPECT_LT(small.width(), ink.width() / 2);
}

}  // namespace

namespace {

// The same red 40x20 box at the centre of a camera-mode canvas, for an orthographic and a
// perspective camera: it fills the same screen pixels as on an overlay canvas, and a screen
// point maps to the same local point in its rect.
TEST_F(UiDrawTest, CameraCanvasFillsTheCameraViewLikeAnOverlay) {
  struct Case {
    const char* what;
    bool camera;
    bool orthographic;
  } cases[] = {{"overlay", false, false},
               {"orthographic camera", true, true},
               {"perspective camera", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestartContext();
    SetUp();
    SceneObject& camObject = SceneObject::Create("ui camera");
    camObject.GetTransform().SetPosition({3, -2, -10});
    auto& cam = camObject.AddComponent<render::Camera>();
    cam.orthographic = c.orthographic;
    cam.orthographicSize = 7;
    cam.depth = 1;
    cam.clearFlags = render::ClearFlags::Depth;
    SceneObject& canvas = SceneObject::Create("canvas");
    canvas.AddComponent<ui::RectTransform>();
    auto& cv = canvas.AddComponent<ui::Canvas>();
    if (c.camera) {
      cv.renderMode = ui::RenderMode::ScreenSpaceCamera;
      cv.worldCamera = &cam;
      cv.planeDistance = 20;
    }
    // Re-enable so the mode set after creation takes effect.
    cv.SetEnabled(false);
    cv.SetEnabled(true);
    ui::Image& box = ColourImage(canvas, "box", {10, 5}, {40, 20}, {1, 0, 0, 1});

    render::Image img = Frame(std::string("camera-canvas-") + (c.camera ? "cam" : "overlay") +
                              (c.orthographic ? "-ortho" : "") + ".png");
    render::PixelBounds ink = Ink(img, {255, 0, 0, 255});
    EXPECT_NEAR(ink.xMin, 90, 1);  // centre (110, 55) on the screen
    EXPECT_NEAR(ink.width(), 40, 1);
    EXPECT_NEAR(ink.yMin, kHeight - 65, 1);  // rows from the top
    EXPECT_NEAR(ink.height(), 20, 1);

    const render::Camera* eventCamera = cv.eventCamera();
    EXPECT_EQ(eventCamera != nullptr, c.camera);
    auto& rt = *box.GetComponent<ui::RectTransform>();
    struct Point {
      Vector2 screen, local;
    } points[] = {{{110, 55}, {0, 0}}, {{90, 45}, {-20, -10}}, {{130, 65}, {20, 10}}};
    for (const Point& p : points) {
      Vector2 local{-999, -999};
      ASSERT_TRUE(ui::ScreenPointToLocalPointInRectangle(rt, p.screen, eventCamera, local));
      EXPECT_NEAR(local.x, p.local.x, 0.05f);
      EXPECT_NEAR(local.y, p.local.y, 0.05f);
    }
    EXPECT_TRUE(ui::RectangleContainsScreenPoint(rt, {125, 60}, eventCamera));
    EXPECT_FALSE(ui::RectangleContainsScreenPoint(rt, {85, 55}, eventCamera));
  }
}

// Pointer events go to the topmost raycast-target graphic under the point.
TEST_F(UiDrawTest, PointerEventsGoToTheTopmostRaycastTarget) {
  SceneObject& canvas = MakeCanvas();
  ui::Image& back = ColourImage(canvas, "back", {0, 0}, {100, 60}, {0, 0, 1, 1});
  ui::Image& front = ColourImage(canvas, "front", {20, 0}, {40, 40}, {0, 1, 0, 1});
  ui::Image& glass = ColourImage(canvas, "glass", {-30, 0}, {20, 20}, {1, 1, 1, 0.2f});
  glass.raycastTarget = false;
  int backClicks = 0, frontClicks = 0;
  back.Object().AddComponent<ui::Button>().onClick += [&] { ++backClicks; };
  front.Object().AddComponent<ui::Button>().onClick += [&] { ++frontClicks; };
  Frame("raycast.png");

  struct Case {
    const char* what;
    Vector2 screen;
    ui::Graphic* hit;
  } cases[] = {
      {"front over back", {120, 50}, &front},
      {"back only", {60, 30}, &back},
      {"through a non-target", {70, 50}, &back},
      {"nothing", {5, 5}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ui::RaycastTopmost(c.screen), c.hit);
  }

  ui::EventSystem::PointerDownAt({120, 50});
  ui::EventSystem::PointerUpAt({121, 50});
  ui::EventSystem::PointerDownAt({60, 30});
  ui::EventSystem::PointerUpAt({120, 50});  // released over another button: no click
  ui::EventSystem::PointerDownAt({5, 5});   // over nothing: ignored
  ui::EventSystem::PointerUpAt({60, 30});
  EXPECT_EQ(frontClicks, 1);
  EXPECT_EQ(backClicks, 0);

  // Hidden graphics are not hit.
  front.Object().SetActive(false);
  Frame("raycast-hidden.png");
  EXPECT_EQ(ui::RaycastTopmost({120, 50}), &back);
}

}  // namespace
