// A line of Chinese and Latin drawn end to end on the CPU: the generator's quads are filled
// from the atlas at their texture coordinates into an image, as a renderer would, and both the
// atlas and the line are written as PNGs (test-output/text/) to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/platform/text/TextTestSupport.h"
#include "tests/support/EngineFixture.h"

namespace text {
namespace {

using testing::QuadBounds;

// Grey image, rows bottom to top, covering [x0, x0 + w) × [y0, y0 + h) of text space.
struct Canvas {
  int x0, y0, w, h;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y) const {  // text-space pixel
    x -= x0;
    y -= y0;
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return px[static_cast<size_t>(y) * w + x];
  }
};

// Fills every quad from the atlas with nearest sampling (quads are axis-aligned rectangles).
Canvas Draw(std::span<const TextVertex> v, const GlyphAtlas& atlas, int x0, int y0, int w, int h) {
  Canvas c{x0, y0, w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 0)};
  for (size_t q = 0; q + 3 < v.size(); q += 4) {
    const TextVertex& tl = v[q];
    const TextVertex& br = v[q + 2];
    const float qw = br.position.x - tl.position.x, qh = tl.position.y - br.position.y;
    if (qw <= 0 || qh <= 0) continue;
    for (int y = static_cast<int>(std::floor(br.position.y)); y < tl.position.y; ++y) {
      for (int x = static_cast<int>(std::floor(tl.position.x)); x < br.position.x; ++x) {
        const float fx = (static_cast<float>(x) + 0.5f - tl.position.x) / qw;
        const float fy = (static_cast<float>(y) + 0.5f - br.position.y) / qh;
        const float u = tl.uv0.x + fx * (br.uv0.x - tl.uv0.x);
        const float vv = br.uv0.y + fy * (tl.uv0.y - br.uv0.y);
        const int ax = std::clamp(static_cast<int>(u * atlas.width()), 0, atlas.width() - 1);
        const int ay = std::clamp(static_cast<int>(vv * atlas.height()), 0, atlas.height() - 1);
        const int cx = x - x0, cy = y - y0;
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
        uint8_t& dst = c.px[static_cast<size_t>(cy) * w + cx];
        dst = std::max(dst, atlas.pixels()[static_cast<size_t>(ay) * atlas.width() + ax]);
      }
    }
  }
  return c;
}

class AtlasImageTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    library_ = std::make_unique<FontLibrary>();
    font_ = library_->Load(kBuiltInFontName);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {}

  std::unique_ptr<FontLibrary> library_;
  Font* font_ = nullptr;
};

TEST_F(AtlasImageTest, ChineseAndLatinLineDrawsLegiblyFromTheAtlas) {
  const char* line = "中文 Latin 123 你好，世界！Lg";
  GenerationSettings s = testing::Settings(font_, 32, 600, 60);
  TextGenerator gen;
  ASSERT_TRUE(gen.Populate(line, s));
  ASSERT_EQ(gen.vertexCount(), 4 * 18);
  ASSERT_EQ(gen.lineCount(), 1);

  const Canvas c = Draw(gen.verts(), font_->atlas(), 0, -60, 600, 60);
  ASSERT_TRUE(testing::WriteGreyPng(testing::OutputDir() / "line.png", c.w, c.h, c.px));
  const GlyphAtlas& a = font_->atlas();
  ASSERT_TRUE(
      testing::WriteGreyPng(testing::OutputDir() / "atlas.png", a.width(), a.height(), a.pixels()));

  // Every quad has ink where it was drawn.
  for (size_t q = 0; q < 18; ++q) {
    const auto b = QuadBounds(gen.verts(), q, 1);
    int ink = 0;
    for (int y = static_cast<int>(b.minY); y < b.maxY; ++y) {
      for (int x = static_cast<int>(b.minX); x < b.maxX; ++x) ink += c.at(x, y) > 128;
    }
    EXPECT_GT(ink, 3) << "quad " << q;
  }
  // The ink of the whole line: starts at the left edge, sits between the line's top and the
  // descender of 'g', and its ideographs reach the cap height of its Latin letters.
  int minX = 600, maxX = -1, minY = 0, maxY = -60;
  for (int y = -60; y < 0; ++y) {
    for (int x = 0; x < 600; ++x) {
      if (c.at(x, y) > 128) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  }
  const int baseline = -font_->GetLineMetrics(32).ascent;
  EXPECT_LE(minX, 4);
  EXPECT_GT(maxX, 400);
  EXPECT_LT(maxY, 0);
  EXPECT_GT(maxY, baseline + 22);
  EXPECT_LT(minY, baseline - 3);  // the tail of 'g'

  // 'L' (quad 16) shows the right way up: ink down its left side and along its foot, none in
  // its upper right.
  const auto L = QuadBounds(gen.verts(), 16, 1);
  const int lx0 = static_cast<int>(L.minX), lx1 = static_cast<int>(L.maxX) - 1;
  const int ly0 = static_cast<int>(L.minY), ly1 = static_cast<int>(L.maxY) - 1;
  int leftColumn = 0, footRow = 0;
  for (int y = ly0; y <= ly1; ++y) leftColumn += c.at(lx0 + 1, y) > 128;
  for (int x = lx0; x <= lx1; ++x) footRow += c.at(x, ly0 + 1) > 128;
  EXPECT_GE(leftColumn, (ly1 - ly0) * 3 / 4);
  EXPECT_GE(footRow, (lx1 - lx0) * 3 / 4);
  EXPECT_LT(c.at(lx1 - 1, ly1 - 1), 64);
}

// A wrapped, centred paragraph with a larger word: every line's ink is centred in the rect and
// no line's ink reaches into the next line.
TEST_F(AtlasImageTest, WrappedCentredParagraphKeepsLinesApartAndCentred) {
  const char* text = "文字排版<size=40>测试</size> centred lines of 中文 and Latin wrap here";
  GenerationSettings s = testing::Settings(font_, 24, 300, 200);
  s.textAnchor = TextAnchor::UpperCenter;
  TextGenerator gen;
  ASSERT_TRUE(gen.Populate(text, s));
  ASSERT_GE(gen.lineCount(), 3);
  const Canvas c = Draw(gen.verts(), font_->atlas(), 0, -200, 300, 200);
  ASSERT_TRUE(testing::WriteGreyPng(testing::OutputDir() / "paragraph.png", c.w, c.h, c.px));

  const auto& lines = gen.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = static_cast<int>(lines[i].topY);
    const int bottom = i + 1 < lines.size() ? static_cast<int>(lines[i + 1].topY)
                                            : static_cast<int>(lines[i].topY - lines[i].height);
    int minX = 300, maxX = -1;
    for (int y = bottom; y < top; ++y) {
      for (int x = 0; x < 300; ++x) {
        if (c.at(x, y) > 128) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
      }
    }
    ASSERT_LE(minX, maxX) << "line " << i << " has no ink";
    EXPECT_NEAR(minX, 299 - maxX, 4) << "line " << i;
  }
  // The first line holds the 40 px word, so it is the tallest.
  EXPECT_GT(lines[0].height, lines[1].height);
}

}  // namespace
}  // namespace text
