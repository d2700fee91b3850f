// Clickable links in a UI text: the text passes and the index rule on their own, then drawn for
// real (hit rectangles from the glyph quads, underlines, clicks through injected pointers in
// overlay and camera canvases).
#include "ui/TextClickLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/EventSystem.h"
#include "tests/support/UiFixture.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
using korvo::TextClickLink;

class TextClickLinkTest : public korvo::test::UiFixture {
 protected:
  void SetUp() override { TextClickLink::RegisterType(); }

  // A link text on a fresh canvas, rect `size` centred on the screen.
  TextClickLink& LinkText(Vector2 size, int fontSize = 24) {
    SceneObject& canvas = MakeCanvas();
    canvasObject_ = &canvas;
    auto& t = MakeRect(canvas, "links", {0, 0}, size).AddComponent<TextClickLink>();
    t.SetFontSize(fontSize);
    t.SetColor({1, 1, 1, 1});
    return t;
  }

  // The screen point at the centre of a box of the text's local space (overlay: world units
  // are screen pixels; else through the camera).
  static Vector2 ScreenOf(const TextClickLink& t, const engine::Rect& box,
                          const render::Camera* camera = nullptr) {
    const Vector2 c = box.center();
    const engine::Vector3 world = t.GetTransform().TransformPoint({c.x, c.y, 0});
    if (!camera) return {world.x, world.y};
    const engine::Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }

  static void ClickAt(Vector2 screen) {
    ui::EventSystem::PointerDownAt(screen);
    ui::EventSystem::PointerUpAt(screen);
  }

  SceneObject* canvasObject_ = nullptr;
};

// The three text passes and the counting, without drawing.
TEST_F(TextClickLinkTest, TextPassesStripColourAndIndexTheLinks) {
  SceneObject& o = SceneObject::Create("t");
  auto& t = o.AddComponent<TextClickLink>();

  EXPECT_EQ(t.GetOutputText_Nomal("no links here"), "no links here");
  EXPECT_EQ(t.GetOutputText_Nomal("a<link=x>b</link>c"), "abc");
  // The lazy match stops at the first close; the dot crosses line breaks.
  EXPECT_EQ(t.GetOutputText_Nomal("<link=1>one\ntwo</link>-<link=2>x</link></link>"),
            "one\ntwo-x</link>");
  // A name holds no white space or '>': such a tag is not a link.
  EXPECT_EQ(t.GetOutputText_Nomal("<link=a b>x</link>"), "<link=a b>x</link>");

  EXPECT_EQ(t.GetOutputText_Init("go <link=0>《用户协议》</link>!"),
            "go <color=#0000FFFF>《用户协议》</color>!");
  t.m_LinkColor = {0xAB, 0x01, 0xFF, 0x80};
  EXPECT_EQ(t.GetOutputText_Init("<link=n>x</link>"), "<color=#AB01FF80>x</color>");

  // White space (U+3000 and no-break space too) and tags make no glyph; CJK counts one each.
  EXPECT_EQ(t.VisibleLength("ab c\t\n\xE3\x80\x80\xC2\xA0<b>中文</b>"), 5);

  struct Case {
    const char* text;
    int vertCount;
    std::vector<std::pair<int, int>> indices;  // start, end per link
  } cases[] = {
      {"ab <link=x>c d</link>", 16, {{8, 15}}},
      {"<link=a>xy</link> z <link=b>w</link>", 16, {{0, 7}, {12, 15}}},
      {"<link=e></link>tail", 16, {{0, -1}}},  // empty display text
      {"中<b>文</b><link=k>字</link>", 12, {{8, 11}}},
      // Wide: more vertices than four per counted glyph, so tags before the link count too.
      {"<b>a</b><link=w>b</link>", 100, {{4 * 1 + 4 * 7 + 80, 4 * 2 + 4 * 7 + 87}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    t.GetOutputText(c.text, c.vertCount);
    ASSERT_EQ(t.m_HrefInfos.size(), c.indices.size());
    for (size_t i = 0; i < c.indices.size(); ++i) {
      EXPECT_EQ(t.m_HrefInfos[i].startIndex, c.indices[i].first) << i;
      EXPECT_EQ(t.m_HrefInfos[i].endIndex, c.indices[i].second) << i;
    }
  }
  t.GetOutputText("<link=x>a</link><link=y>b</link>", 8);
  ASSERT_EQ(t.m_HrefInfos.size(), 2u);
  EXPECT_EQ(t.m_HrefInfos[0].name, "x");
  EXPECT_EQ(t.m_HrefInfos[1].name, "y");
}

// Out of link mode the fill strips the mark-up from the text itself, and clicks find nothing.
TEST_F(TextClickLinkTest, OutOfLinkModeTheFillStripsTheTextForGood) {
  StartDrawing(200, 80);
  TextClickLink& t = LinkText({180, 60});
  t.SetText("a<link=b>b</link>c");
  Frame("links-plain.png");
  EXPECT_EQ(t.text(), "abc");
  EXPECT_TRUE(t.m_HrefInfos.empty());
  Frame("links-plain-2.png");
  EXPECT_EQ(t.text(), "abc");
}

// A text with two links on an overlay canvas: links in the link colour with an underline, a
// click on a link's glyphs answered with its name, a click between them or with no callback
// answered by nothing.
TEST_F(TextClickLinkTest, TwoLinksDrawnAndTheClickedOneAnswersWithItsName) {
  StartDrawing(400, 120);
  TextClickLink& t = LinkText({380, 100}, 28);
  t.SetAlignment(ui::TextAlignment::MiddleCenter);
  std::vector<std::string> clicked;
  t.Set_TextLinkFuncCB([&](const std::string& name) { clicked.push_back(name); });
  t.SetText("Read <link=terms>Terms</link> and <link=privacy>Privacy</link>.");
  render::Image img = Frame("links-two.png");

  ASSERT_EQ(t.m_HrefInfos.size(), 2u);
  EXPECT_EQ(t.m_OutputText,
            "Read <color=#0000FFFF>Terms</color> and <color=#0000FFFF>Privacy</color>.");
  for (const auto& info : t.m_HrefInfos) ASSERT_EQ(info.boxes.size(), 1u) << info.name;
  const engine::Rect terms = t.m_HrefInfos[0].boxes[0], privacy = t.m_HrefInfos[1].boxes[0];
  EXPECT_LT(terms.xMax(), privacy.xMin());

  // Blue ink: the links' glyphs and their underlines, left and right of the middle " and ".
  auto blue = [](engine::Color32 c) { return c.b > 150 && c.r < 90 && c.g < 90; };
  auto white = [](engine::Color32 c) { return c.r > 150 && c.g > 150 && c.b > 150; };
  render::PixelBounds linkInk = img.BoundsWhere(blue);
  ASSERT_FALSE(linkInk.empty());
  const Vector2 termsAt = ScreenOf(t, terms), privacyAt = ScreenOf(t, privacy);
  EXPECT_LE(linkInk.xMin, termsAt.x);
  EXPECT_GE(linkInk.xMax, privacyAt.x);
  EXPECT_FALSE(img.BoundsWhere(white).empty()) << "the plain words in the text colour";
  // The underline: a blue row below the link's box bottom, across the link's width.
  const int underlineY = static_cast<int>(termsAt.y - terms.height / 2) - 1;
  int blueInRow = 0;
  for (int x = static_cast<int>(termsAt.x - terms.width / 2);
       x < static_cast<int>(termsAt.x + terms.width / 2); ++x)
    if (blue(At(img, x, underlineY))) ++blueInRow;
  EXPECT_GT(blueInRow, terms.width * 0.8f) << "row " << underlineY;

  ClickAt(privacyAt);
  ClickAt(ScreenOf(t, terms));
  const float gap = (terms.xMax() + privacy.xMin()) / 2;  // in " and "
  ClickAt(ScreenOf(t, engine::Rect(gap, terms.y, 0, terms.height)));
  EXPECT_EQ(clicked, (std::vector<std::string>{"privacy", "terms"}));

  t.linkFunc_Cb = nullptr;
  ClickAt(privacyAt);
  EXPECT_EQ(clicked.size(), 2u);
}

// A link wrapped over two lines gets a rectangle per line, and underline pieces in two rows,
// each at the bottom of its own line; a click on either line answers.
TEST_F(TextClickLinkTest, WrappedLinkGetsABoxAndAnUnderlineRowPerLine) {
  StartDrawing(240, 160);
  TextClickLink& t = LinkText({200, 140}, 24);
  std::vector<std::string> clicked;
  t.Set_TextLinkFuncCB([&](const std::string& name) { clicked.push_back(name); });
  t.SetText("Go <link=long>alpha beta gamma</link>");
  Frame("links-wrapped.png");

  ASSERT_EQ(t.m_HrefInfos.size(), 1u);
  const korvo::HrefInfo__& info = t.m_HrefInfos[0];
  ASSERT_EQ(info.boxes.size(), 2u);
  ASSERT_EQ(info.linefeedIndexList.size(), 2u);
  EXPECT_EQ(info.linefeedIndexList[0], info.startIndex);
  EXPECT_LT(info.boxes[1].yMax(), info.boxes[0].yMin() + 1) << "the second line is lower";
  EXPECT_EQ(info.startIndex, 8);  // "Go" draws two glyphs
  EXPECT_EQ(info.endIndex, 4 * (2 + 14) - 1);

  for (const engine::Rect& box : info.boxes) ClickAt(ScreenOf(t, box));
  EXPECT_EQ(clicked, (std::vector<std::string>{"long", "long"}));
}

// The same hit-testing on a camera canvas: the click's camera maps the screen point.
TEST_F(TextClickLinkTest, ClicksHitLinksOnACameraCanvas) {
  StartDrawing(300, 100);
  SceneObject& camObject = SceneObject::Create("ui camera");
  camObject.GetTransform().SetPosition({5, 2, -30});
  auto& cam = camObject.AddComponent<render::Camera>();
  cam.depth = 1;
  cam.clearFlags = render::ClearFlags::Depth;
  TextClickLink& t = LinkText({280, 80}, 24);
  auto& canvas = *canvasObject_->GetComponent<ui::Canvas>();
  canvas.renderMode = ui::RenderMode::ScreenSpaceCamera;
  canvas.worldCamera = &cam;
  canvas.planeDistance = 12;
  canvas.SetEnabled(false);
  canvas.SetEnabled(true);
  std::vector<std::string> clicked;
  t.Set_TextLinkFuncCB([&](const std::string& name) { clicked.push_back(name); });
  t.SetText("<link=0>one</link> two <link=1>three</link>");
  Frame("links-camera.png");

  ASSERT_EQ(t.m_HrefInfos.size(), 2u);
  const Vector2 second = ScreenOf(t, t.m_HrefInfos[1].boxes.at(0), &cam);
  // The overlay reading of the same point misses: the camera makes the difference.
  EXPECT_GT(std::abs(ScreenOf(t, t.m_HrefInfos[1].boxes.at(0)).x - second.x), 20);
  ClickAt(second);
  ClickAt(ScreenOf(t, t.m_HrefInfos[0].boxes.at(0), &cam));
  EXPECT_EQ(clicked, (std::vector<std::string>{"1", "0"}));
}

// A link past the visible lines (truncated) and an empty link get no rectangle and no
// underline; the links before them still work.
TEST_F(TextClickLinkTest, TruncatedAndEmptyLinksGetNoBoxes) {
  StartDrawing(200, 60);
  TextClickLink& t = LinkText({180, 30}, 20);
  t.Set_TextLinkFuncCB([](const std::string&) {});
  t.SetText("<link=a>one</link><link=e></link>\n\n\n<link=cut>hidden</link>");
  Frame("links-truncated.png");
  ASSERT_EQ(t.m_HrefInfos.size(), 3u);
  EXPECT_EQ(t.m_HrefInfos[0].boxes.size(), 1u);
  // The empty link sits at the vertex count (nothing follows on the visible line): nothing.
  EXPECT_TRUE(t.m_HrefInfos[1].boxes.empty());
  EXPECT_TRUE(t.m_HrefInfos[2].boxes.empty());
}

}  // namespace
