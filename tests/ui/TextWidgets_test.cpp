// The gradient effect over real glyph quads (colours at the glyph tops and bottoms, drawn) and
// the toggle's two texts.
#include "ui/TextWidgets.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "tests/support/UiFixture.h"

namespace {

using engine::Color32;
using engine::SceneObject;
using korvo::TextGradient;

class TextWidgetsTest : public korvo::test::UiFixture {};

// Vertex colours from the effect alone: a quad from y 0 to 10 gets the bottom colour at 0 and
// the top colour at 10 (channels truncated); the stream comes back as two triangles; a flat
// mesh takes the bottom colour; an empty one stays empty.
TEST_F(TextWidgetsTest, GradientRecoloursByHeightAsATriangleStream) {
  SceneObject& o = SceneObject::Create("g");
  auto& g = o.AddComponent<TextGradient>();
  g.topColor = {255, 100, 0, 255};
  g.bottomColor = {0, 0, 255, 128};
  auto quad = [](float y0, float y1) {
    ui::VertexHelper vh;
    const ui::UIVertex q[4] = {{{0, y0, 0}, {9, 9, 9, 9}, {}},
                               {{0, y1, 0}, {9, 9, 9, 9}, {}},
                               {{4, y1, 0}, {9, 9, 9, 9}, {}},
                               {{4, y0, 0}, {9, 9, 9, 9}, {}}};
    vh.AddUIVertexQuad(q);
    return vh;
  };
  ui::VertexHelper vh = quad(0, 10);
  g.ModifyMesh(vh);
  ASSERT_EQ(vh.currentVertCount(), 6);
  EXPECT_EQ(vh.currentIndexCount(), 6);
  for (const ui::UIVertex& v : vh.vertices()) {
    const Color32 want = v.position.y == 0 ? g.bottomColor : g.topColor;
    EXPECT_EQ(v.color, want) << v.position.y;
  }
  ui::VertexHelper mid = quad(0, 3);
  ui::UIVertex extra{{0, 10, 0}, {}, {}};  // a point higher up: 3 is 30% of the way
  mid.AddVert(extra);
  mid.AddTriangle(0, 1, 4);
  g.ModifyMesh(mid);
  ui::UIVertex v;
  mid.PopulateUIVertex(v, 1);                       // y 3
  EXPECT_EQ(v.color, (Color32{76, 30, 178, 166}));  // 0.3 of the way, truncated

  ui::VertexHelper flat = quad(5, 5);
  g.ModifyMesh(flat);
  for (const ui::UIVertex& f : flat.vertices()) EXPECT_EQ(f.color, g.bottomColor);
  ui::VertexHelper empty;
  g.ModifyMesh(empty);
  EXPECT_EQ(empty.currentVertCount(), 0);
  g.SetEnabled(false);
  ui::VertexHelper off = quad(0, 10);
  g.ModifyMesh(off);
  EXPECT_EQ(off.currentVertCount(), 4) << "an inactive effect leaves the mesh alone";
}

// A drawn line of text with a red-to-blue gradient: ink near the glyph tops is red, near the
// bottoms blue, whatever the text's own colour.
TEST_F(TextWidgetsTest, GradientTextIsDrawnTopColourToBottomColour) {
  StartDrawing(300, 80);
  SceneObject& canvas = MakeCanvas();
  SceneObject& label = MakeRect(canvas, "label", {0, 0}, {280, 70});
  auto& text = label.AddComponent<ui::Text>();
  text.SetText("HHHHHH");
  text.SetFontSize(48);
  text.SetAlignment(ui::TextAlignment::MiddleCenter);
  text.SetColor({0, 1, 0, 1});
  auto& g = label.AddComponent<TextGradient>();
  g.topColor = {255, 0, 0, 255};
  g.bottomColor = {0, 0, 255, 255};
  render::Image img = Frame("gradient-text.png");

  auto ink = [](Color32 c) { return c.r + c.b > 150 && c.g < 40; };
  render::PixelBounds box = img.BoundsWhere(ink);
  ASSERT_FALSE(box.empty()) << "no green: the text colour is replaced";
  EXPECT_TRUE(img.BoundsWhere([](Color32 c) { return c.g > 100; }).empty());
  // Rows from the top of the image: the top row of "H" ink is reddish, the bottom bluish.
  auto rowColour = [&](int row) {
    long r = 0, b = 0;
    for (int x = box.xMin; x <= box.xMax; ++x) {
      const Color32 c = img.At(x, row);
      if (ink(c)) {
        r += c.r;
        b += c.b;
      }
    }
    return std::pair<long, long>{r, b};
  };
  const auto top = rowColour(box.yMin + 1), bottom = rowColour(box.yMax - 1);
  EXPECT_GT(top.first, 3 * top.second);
  EXPECT_GT(bottom.second, 3 * bottom.first);
}

// OnText shows while the toggle is on, from the first frame; a click flips both.
TEST_F(TextWidgetsTest, ToggleTextShowsTheTextOfTheToggleState) {
  ui::RegisterTypes();
  SceneObject& canvas = MakeCanvas();
  SceneObject& toggleObject = MakeRect(canvas, "toggle", {0, 0}, {100, 40});
  auto& toggle = toggleObject.AddComponent<ui::Toggle>();
  toggle.SetIsOnWithoutNotify(true);
  auto& on = MakeRect(toggleObject, "on", {0, 0}, {100, 40}).AddComponent<ui::Text>();
  auto& off = MakeRect(toggleObject, "off", {0, 0}, {100, 40}).AddComponent<ui::Text>();
  auto& tt = toggleObject.AddComponent<korvo::ToggleText>();
  tt.OnText = on;
  tt.OffText = off;
  engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(tt.m_toggle.Get(), &toggle);
  EXPECT_TRUE(on.Object().activeSelf());
  EXPECT_FALSE(off.Object().activeSelf());

  ui::EventSystem::Click(toggleObject);
  EXPECT_FALSE(toggle.isOn());
  EXPECT_FALSE(on.Object().activeSelf());
  EXPECT_TRUE(off.Object().activeSelf());
}

}  // namespace
