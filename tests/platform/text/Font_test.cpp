// The dynamic font with the real built-in face: metrics, glyph records, the atlas and its
// rebuilt notice, and the font library's loading rules.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Ref.h"
#include "platform/text/FontLibrary.h"
#include "tests/platform/text/TextTestSupport.h"
#include "tests/support/EngineFixture.h"

namespace text {
namespace {

class FontTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override { Make(FontOptions{}); }
  void TearDown() override {}

  void Make(FontOptions options) {
    FontLibrary::Options o;
    o.font = options;
    library_.reset();
    library_ = std::make_unique<FontLibrary>(o);
    font_ = library_->Load(kBuiltInFontName);
    ASSERT_NE(font_, nullptr);
  }

  // The coverage of a requested glyph, cut out of the atlas at its texture coordinates.
  std::vector<uint8_t> Coverage(char32_t ch, int size) {
    GlyphRecord r;
    EXPECT_TRUE(font_->GetCharacterInfo(ch, r, size));
    const GlyphAtlas& a = font_->atlas();
    const int x0 = static_cast<int>(std::lround(r.uvBottomLeft.x * a.width()));
    const int y0 = static_cast<int>(std::lround(r.uvBottomLeft.y * a.height()));
    std::vector<uint8_t> out;
    for (int y = 0; y < r.glyphHeight(); ++y) {
      for (int x = 0; x < r.glyphWidth(); ++x) {
        out.push_back(a.pixels()[static_cast<size_t>(y0 + y) * a.width() + x0 + x]);
      }
    }
    return out;
  }

  std::unique_ptr<FontLibrary> library_;
  Font* font_ = nullptr;
};

// A few hundred distinct ideographs: enough to outgrow a small atlas several times.
std::string Ideographs(int count, char32_t first = 0x4E00) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const char32_t c = first + static_cast<char32_t>(i);
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST_F(FontTest, BuiltInFaceHasCjkLatinAndDigitsWithSaneMetrics) {
  for (char32_t c : {U'中', U'文', U'A', U'z', U'0', U'9', U'，'}) {
    EXPECT_TRUE(font_->HasCharacter(c)) << static_cast<uint32_t>(c);
  }
  const LineMetrics m = font_->GetLineMetrics(32);
  EXPECT_GT(m.ascent, 20);
  EXPECT_LE(m.ascent, 36);
  EXPECT_GT(m.descent, 2);
  EXPECT_GE(m.lineHeight, m.ascent + m.descent);
  EXPECT_LT(m.lineHeight, 32 * 2);
  // Sizes scale the metrics.
  EXPECT_NEAR(font_->GetLineMetrics(64).ascent, 2 * m.ascent, 2);

  ASSERT_TRUE(font_->RequestCharactersInTexture("中Ag.i W", 32));
  GlyphRecord han, a, g, dot, i, w;
  ASSERT_TRUE(font_->GetCharacterInfo(U'中', han, 32));
  ASSERT_TRUE(font_->GetCharacterInfo(U'A', a, 32));
  ASSERT_TRUE(font_->GetCharacterInfo(U'g', g, 32));
  ASSERT_TRUE(font_->GetCharacterInfo(U'.', dot, 32));
  ASSERT_TRUE(font_->GetCharacterInfo(U'i', i, 32));
  ASSERT_TRUE(font_->GetCharacterInfo(U'W', w, 32));
  // An ideograph is about one em wide and sits on the baseline reaching near the ascent.
  EXPECT_NEAR(han.advance, 32, 4);
  EXPECT_GT(han.maxY, 20);
  EXPECT_LE(han.maxY, m.ascent);
  EXPECT_LE(han.minY, 2);
  // Latin: proportional advances, a descender below the baseline, a dot above it.
  EXPECT_LT(i.advance, w.advance);
  EXPECT_LT(a.advance, han.advance);
  EXPECT_LT(g.minY, -3);
  EXPECT_GE(a.minY, -1);
  EXPECT_GE(dot.minY, -1);
  EXPECT_LT(dot.maxY, 10);
  EXPECT_GT(a.glyphWidth(), 10);
  EXPECT_GT(a.glyphHeight(), 15);
}

TEST_F(FontTest, GlyphRecordUvsFrameTheGlyphsInkInTheAtlas) {
  ASSERT_TRUE(font_->RequestCharactersInTexture("中A", 40));
  GlyphRecord r;
  ASSERT_TRUE(font_->GetCharacterInfo(U'中', r, 40));
  EXPECT_EQ(r.uvTopLeft.x, r.uvBottomLeft.x);
  EXPECT_EQ(r.uvTopRight.x, r.uvBottomRight.x);
  EXPECT_EQ(r.uvTopLeft.y, r.uvTopRight.y);
  EXPECT_EQ(r.uvBottomLeft.y, r.uvBottomRight.y);
  EXPECT_GT(r.uvTopLeft.y, r.uvBottomLeft.y);  // rows run upward
  const GlyphAtlas& atlas = font_->atlas();
  EXPECT_FLOAT_EQ((r.uvBottomRight.x - r.uvBottomLeft.x) * atlas.width(), r.glyphWidth());
  EXPECT_FLOAT_EQ((r.uvTopLeft.y - r.uvBottomLeft.y) * atlas.height(), r.glyphHeight());

  // The vertical stroke of 中 is a full-height column of ink in the middle of its bitmap; the
  // top and bottom rows of the cut-out belong to it too (nothing is flipped or offset).
  const std::vector<uint8_t> cov = Coverage(U'中', 40);
  const int w = r.glyphWidth(), h = r.glyphHeight();
  int fullColumns = 0;
  for (int x = 0; x < w; ++x) {
    int inked = 0;
    for (int y = 0; y < h; ++y) inked += cov[static_cast<size_t>(y * w + x)] > 128;
    if (inked >= h - 2) ++fullColumns;
  }
  EXPECT_GE(fullColumns, 1);
  // An 'A' is narrow at the top and wide at the bottom: bottom-up rows keep it upright.
  ASSERT_TRUE(font_->GetCharacterInfo(U'A', r, 40));
  const std::vector<uint8_t> a = Coverage(U'A', 40);
  auto extent = [&](int y) {
    int lo = r.glyphWidth(), hi = -1;
    for (int x = 0; x < r.glyphWidth(); ++x) {
      if (a[static_cast<size_t>(y * r.glyphWidth() + x)] > 100) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    return hi - lo;
  };
  EXPECT_GT(extent(0), extent(r.glyphHeight() - 1) + r.glyphWidth() / 2);
}

TEST_F(FontTest, GrowingRepackKeepsEveryGlyphAndNotifiesOnce) {
  FontOptions small;
  small.initialAtlasSize = 64;
  Make(small);
  ASSERT_TRUE(font_->RequestCharactersInTexture("AB中", 24));
  const std::vector<uint8_t> before = Coverage(U'中', 24);
  const uint64_t layoutBefore = font_->atlas().layoutVersion();

  int fired = 0;
  Font* seen = nullptr;
  std::string all = "AB中" + Ideographs(300);
  font_->textureRebuilt += [&](Font* f) {
    ++fired;
    seen = f;
    // Asking for everything again inside the handler finds it all in place.
    const uint64_t layout = f->atlas().layoutVersion();
    EXPECT_TRUE(f->RequestCharactersInTexture(all, 24));
    EXPECT_EQ(f->atlas().layoutVersion(), layout);
  };
  int libraryFired = 0;
  library_->fontTextureRebuilt += [&](Font* f) {
    EXPECT_EQ(f, font_);
    ++libraryFired;
  };

  ASSERT_TRUE(font_->RequestCharactersInTexture(all, 24));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(libraryFired, 1);
  EXPECT_EQ(seen, font_);
  EXPECT_GT(font_->atlas().layoutVersion(), layoutBefore);
  EXPECT_GE(font_->atlas().width() * font_->atlas().height(), 256 * 256);
  // The glyphs from before the repack moved, bit for bit.
  EXPECT_EQ(Coverage(U'中', 24), before);
  GlyphRecord r;
  EXPECT_TRUE(font_->GetCharacterInfo(U'A', r, 24));
  EXPECT_TRUE(font_->GetCharacterInfo(0x4E00 + 299, r, 24));
  // A later request of known glyphs changes nothing at all.
  const uint64_t version = font_->atlas().version();
  ASSERT_TRUE(font_->RequestCharactersInTexture(all, 24));
  EXPECT_EQ(font_->atlas().version(), version);
  EXPECT_EQ(fired, 1);
}

TEST_F(FontTest, RebuildCausedInsideAHandlerIsAnnouncedAfterItNotInsideIt) {
  FontOptions small;
  small.initialAtlasSize = 64;
  Make(small);
  int depth = 0, maxDepth = 0, fired = 0;
  font_->textureRebuilt += [&](Font* f) {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    if (++fired == 1) f->RequestCharactersInTexture(Ideographs(200, 0x5000), 24);  // grows again
    --depth;
  };
  ASSERT_TRUE(font_->RequestCharactersInTexture(Ideographs(60), 24));
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(maxDepth, 1);
  GlyphRecord r;
  EXPECT_TRUE(font_->GetCharacterInfo(0x4E00, r, 24));
  EXPECT_TRUE(font_->GetCharacterInfo(0x5000 + 199, r, 24));
}

TEST_F(FontTest, FullAtlasDropsOnlyGlyphsTheRequestDoesNotUse) {
  FontOptions tiny;
  tiny.initialAtlasSize = 64;
  tiny.maxAtlasSize = 128;
  Make(tiny);
  engine::ConsoleCapture console;
  ASSERT_TRUE(font_->RequestCharactersInTexture(Ideographs(20), 24));
  int fired = 0;
  font_->textureRebuilt += [&](Font*) { ++fired; };
  // 20 more do not fit beside the first 20 at 128 × 128 (a 24 px ideograph takes ~25 × 25).
  const std::string second = Ideographs(20, 0x6000);
  ASSERT_TRUE(font_->RequestCharactersInTexture(second, 24));
  EXPECT_EQ(fired, 1);
  GlyphRecord r;
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(font_->GetCharacterInfo(0x6000 + i, r, 24)) << i;
  EXPECT_FALSE(font_->GetCharacterInfo(0x4E00, r, 24));
  // Dropped glyphs come back on request.
  ASSERT_TRUE(font_->RequestCharactersInTexture("\xE4\xB8\x80", 24));  // U+4E00
  EXPECT_TRUE(font_->GetCharacterInfo(0x4E00, r, 24));
  // More than the whole atlas can hold: what fits is kept, the rest reports failure.
  EXPECT_FALSE(font_->RequestCharactersInTexture(Ideographs(60, 0x7000), 24));
  EXPECT_TRUE(console.Contains("is full"));
}

TEST_F(FontTest, LibraryLoadsBytesRefusesJunkAndUnloadEmptiesHandles) {
  engine::ConsoleCapture console;
  EXPECT_EQ(library_->Load(kBuiltInFontName), font_);  // loaded once
  EXPECT_EQ(library_->Load("Font/nothing-by-this-name"), nullptr);
  EXPECT_TRUE(console.Contains("no font named \"Font/nothing-by-this-name\""));
  EXPECT_EQ(library_->LoadFromBytes("Junk", {1, 2, 3, 4}), nullptr);
  EXPECT_TRUE(console.Contains("\"Junk\" is not a font"));
  EXPECT_EQ(library_->Find("Junk"), nullptr);

  std::ifstream in(std::string(kBuiltInFontFile), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  Font* fromBytes = library_->LoadFromBytes("Fonts/Asset", std::move(bytes));
  ASSERT_NE(fromBytes, nullptr);
  EXPECT_TRUE(fromBytes->RequestCharactersInTexture("字", 20));
  EXPECT_EQ(library_->Find("Fonts/Asset"), fromBytes);

  engine::Ref<Font> handle(font_);
  EXPECT_TRUE(handle);
  library_->Unload(kBuiltInFontName);
  EXPECT_FALSE(handle);
  EXPECT_EQ(library_->Find(kBuiltInFontName), nullptr);
}

TEST_F(FontTest, UnloadingTheFontFromItsOwnRebuiltHandlerIsSafe) {
  FontOptions small;
  small.initialAtlasSize = 64;
  Make(small);
  engine::Ref<Font> handle(font_);
  font_->textureRebuilt += [&](Font*) { library_->Unload(kBuiltInFontName); };
  font_->RequestCharactersInTexture(Ideographs(100), 24);
  EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace text
