// The text generator with the real built-in face: quads per character, their corner order,
// tags, wrapping, truncation, alignment, best fit, character and line records, and bad input.
//
// Sections: quad counts and corners; tags; wrapping and line stacking; truncation and anchors;
// character and line records, preferred sizes, best fit; bad input; atlas growth during a fill;
// glyph memory across fills.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/Unicode.h"
#include "tests/platform/text/TextTestSupport.h"
#include "tests/support/EngineFixture.h"

namespace text {
namespace {

using testing::QuadBounds;
using testing::Settings;

class TextGeneratorTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    library_ = std::make_unique<FontLibrary>();
    font_ = library_->Load(kBuiltInFontName);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {}

  int Advance(char32_t ch, int size) {
    std::string utf8;  // BMP characters only
    if (ch < 0x80) {
      utf8 += static_cast<char>(ch);
    } else {
      utf8 += static_cast<char>(0xE0 | (ch >> 12));
      utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    }
    font_->RequestCharactersInTexture(utf8, size);
    GlyphRecord r;
    EXPECT_TRUE(font_->GetCharacterInfo(ch, r, size));
    return r.advance;
  }

  // Total coverage in the atlas under quad q's texture coordinates.
  double InkSum(size_t q) {
    const GlyphAtlas& a = font_->atlas();
    const TextVertex* v = &gen_.verts()[q * 4];
    const int x0 = static_cast<int>(std::lround(v[0].uv0.x * a.width()));
    const int x1 = static_cast<int>(std::lround(v[1].uv0.x * a.width()));
    const int y0 = static_cast<int>(std::lround(v[3].uv0.y * a.height()));
    const int y1 = static_cast<int>(std::lround(v[0].uv0.y * a.height()));
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) sum += a.pixels()[static_cast<size_t>(y) * a.width() + x];
    }
    return sum;
  }

  std::unique_ptr<FontLibrary> library_;
  Font* font_ = nullptr;
  TextGenerator gen_;
};

TEST_F(TextGeneratorTest, FourVerticesPerDrawnCharacterNoneForWhiteSpaceOrTags) {
  struct Case {
    const char* text;
    int quads;
    bool rich;
  };
  const Case cases[] = {
      {"abc", 3, true},
      {"a b", 2, true},
      {"a\tb\n c\r\n", 3, true},
      {"\xE3\x80\x80x\xC2\xA0y", 2, true},  // ideographic space, no-break space
      {"中文 Latin", 7, true},
      {"<color=#ff0000>ab</color>", 2, true},
      {"<color=#ff000080>a</color><color=red>b</color>", 2, true},
      {"<b>x</b><i>y</i><size=30>z</size>", 3, true},
      {"<b><i>x</i></b>", 1, true},
      {"<B>x</B>", 1, true},
      // Unknown and malformed tags are text: every non-space character of them draws.
      {"<color=nope>a", 13, true},
      {"<colour=#ff0000>a", 17, true},
      {"<color=#ff00>a", 14, true},
      {"<size=0>a", 9, true},
      {"<size=x>a", 9, true},
      {"</b>a", 5, true},     // closes nothing
      {"<b>a</i>", 5, true},  // the stray closing tag is text
      {"a<", 2, true},
      {"<>", 2, true},
      {"<b>a", 1, true},  // an open tag at the end still is a tag
      {"<b>a</b>", 8, false},
      {"", 0, true},
      {"   \n\n ", 0, true},
  };
  for (const Case& c : cases) {
    GenerationSettings s = Settings(font_, 20, 1000, 1000);
    s.richText = c.rich;
    ASSERT_TRUE(gen_.Populate(c.text, s));
    EXPECT_EQ(gen_.vertexCount(), 4 * c.quads) << c.text;
  }
}

TEST_F(TextGeneratorTest, QuadCornersRunTopLeftTopRightBottomRightBottomLeft) {
  ASSERT_TRUE(gen_.Populate("A", Settings(font_, 30, 200, 100)));
  ASSERT_EQ(gen_.vertexCount(), 4);
  GlyphRecord r;
  ASSERT_TRUE(font_->GetCharacterInfo(U'A', r, 30));
  const auto& v = gen_.verts();
  EXPECT_EQ(v[0].position.y, v[1].position.y);  // top edge
  EXPECT_EQ(v[2].position.y, v[3].position.y);  // bottom edge
  EXPECT_EQ(v[0].position.x, v[3].position.x);  // left edge
  EXPECT_EQ(v[1].position.x, v[2].position.x);  // right edge
  EXPECT_GT(v[0].position.y, v[3].position.y);
  EXPECT_LT(v[0].position.x, v[1].position.x);
  EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, static_cast<float>(r.glyphWidth()));
  EXPECT_FLOAT_EQ(v[0].position.y - v[3].position.y, static_cast<float>(r.glyphHeight()));
  // Upper left: the pen starts at the rect's left edge, the baseline one ascent below its top.
  EXPECT_FLOAT_EQ(v[0].position.x, static_cast<float>(r.minX));
  EXPECT_FLOAT_EQ(v[3].position.y, static_cast<float>(-font_->GetLineMetrics(30).ascent + r.minY));
  const engine::Vector2 uv[4] = {r.uvTopLeft, r.uvTopRight, r.uvBottomRight, r.uvBottomLeft};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].uv0.x, uv[i].x) << i;
    EXPECT_EQ(v[i].uv0.y, uv[i].y) << i;
    EXPECT_EQ(v[i].position.z, 0);
  }
}

TEST_F(TextGeneratorTest, ColourTagsNestAndRestore) {
  GenerationSettings s = Settings(font_, 20, 1000, 100);
  s.color = engine::Color32(10, 20, 30, 40);
  ASSERT_TRUE(gen_.Populate(
      "a<color=#ff000080>b<color=lime>c</color>d</color>e<color=#0000FF>f</color>", s));
  ASSERT_EQ(gen_.vertexCount(), 24);
  const engine::Color32 expected[] = {{10, 20, 30, 40}, {255, 0, 0, 128}, {0, 255, 0, 255},
                                      {255, 0, 0, 128}, {10, 20, 30, 40}, {0, 0, 255, 255}};
  for (int q = 0; q < 6; ++q) {
    for (int k = 0; k < 4; ++k) {
      const engine::Color32 c = gen_.verts()[static_cast<size_t>(q * 4 + k)].color;
      EXPECT_TRUE(c == expected[q]) << "quad " << q << ": " << int(c.r) << "," << int(c.g) << ","
                                    << int(c.b) << "," << int(c.a);
    }
  }
}

TEST_F(TextGeneratorTest, SizeBoldAndItalicTagsChangeTheGlyphs) {
  ASSERT_TRUE(gen_.Populate("H<size=40>H</size>H<b>H</b><i>H</i>", Settings(font_, 20, 1000, 200)));
  ASSERT_EQ(gen_.vertexCount(), 20);
  const auto& v = gen_.verts();
  auto height = [&](int q) { return QuadBounds(v, q, 1).maxY - QuadBounds(v, q, 1).minY; };
  auto width = [&](int q) { return QuadBounds(v, q, 1).maxX - QuadBounds(v, q, 1).minX; };
  EXPECT_NEAR(height(1), 2 * height(0), 2);
  EXPECT_EQ(height(2), height(0));
  // Bold puts more ink down; the slant widens the box.
  EXPECT_GT(InkSum(3), InkSum(0) * 1.15);
  EXPECT_GT(width(4), width(0));
  // All sit on one baseline; the line is as tall as its largest size.
  EXPECT_EQ(QuadBounds(v, 0, 1).minY, QuadBounds(v, 1, 1).minY);
  ASSERT_EQ(gen_.lineCount(), 1);
  EXPECT_EQ(gen_.lines()[0].height, static_cast<float>(font_->GetLineMetrics(40).lineHeight));
}

TEST_F(TextGeneratorTest, WrapsAtSpacesBetweenIdeographsAndInsideOverlongWords) {
  const float m = static_cast<float>(Advance(U'm', 20));
  const float space = static_cast<float>(Advance(U' ', 20));
  const float han = static_cast<float>(Advance(U'中', 20));
  struct Case {
    const char* text;
    float width;
    std::vector<int> lineStarts;
    int quads;
  };
  const Case cases[] = {
      // "mm mm" fits, the third word wraps; the space before it draws nothing.
      {"mm mm mm", 4 * m + space + 1, {0, 6}, 6},
      {"mm mm mm", 2 * m + 1, {0, 3, 6}, 6},
      // Ideographs break anywhere.
      {"中文中文中文", 2 * han + 1, {0, 2, 4}, 6},
      // ... but a comma never starts a line: it pulls the ideograph before it along.
      {"中文，中", 2 * han + 1, {0, 1, 3}, 4},
      // Latin next to an ideograph may break there too.
      {"中mm", han + m, {0, 1}, 3},
      // A word wider than the rect breaks between its letters.
      {"mmmmm", 2 * m + 1, {0, 2, 4}, 5},
      // Explicit line feeds, empty lines included.
      {"m\n\nm", 1000, {0, 2, 3}, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(gen_.Populate(c.text, Settings(font_, 20, c.width, 1000)));
    std::vector<int> starts;
    for (const LineInfo& l : gen_.lines()) starts.push_back(l.startCharIdx);
    EXPECT_EQ(starts, c.lineStarts) << c.text;
    EXPECT_EQ(gen_.vertexCount(), 4 * c.quads) << c.text;
    // Every line starts at the left edge and no quad passes the right one.
    for (size_t q = 0; q < static_cast<size_t>(gen_.vertexCount() / 4); ++q) {
      EXPECT_LE(QuadBounds(gen_.verts(), q, 1).maxX, c.width + 1) << c.text << " quad " << q;
    }
  }
}

// A larger size on a line lowers its baseline; text that wraps off such a line lands on the next
// line's own baseline, like text that started there.
TEST_F(TextGeneratorTest, WrappedTextLeavesATallLineForTheNextLinesBaseline) {
  const float big = static_cast<float>(Advance(U'H', 40));
  const float m = static_cast<float>(Advance(U'm', 20));
  const float space = static_cast<float>(Advance(U' ', 20));
  ASSERT_TRUE(
      gen_.Populate("<size=40>H</size> mmm", Settings(font_, 20, big + space + 2 * m + 1, 1000)));
  ASSERT_EQ(gen_.lineCount(), 2);
  ASSERT_EQ(gen_.vertexCount(), 16);
  const LineMetrics m40 = font_->GetLineMetrics(40);
  const LineMetrics m20 = font_->GetLineMetrics(20);
  EXPECT_EQ(gen_.lines()[0].height, static_cast<float>(m40.lineHeight));
  EXPECT_EQ(gen_.lines()[1].topY, -static_cast<float>(m40.lineHeight));
  GlyphRecord r;
  ASSERT_TRUE(font_->GetCharacterInfo(U'm', r, 20));
  const float baseline2 = gen_.lines()[1].topY - static_cast<float>(m20.ascent);
  for (size_t q = 1; q < 4; ++q) {
    EXPECT_EQ(QuadBounds(gen_.verts(), q, 1).minY, baseline2 + static_cast<float>(r.minY)) << q;
  }
  ASSERT_TRUE(font_->GetCharacterInfo(U'H', r, 40));
  EXPECT_EQ(QuadBounds(gen_.verts(), 0, 1).minY,
            -static_cast<float>(m40.ascent) + static_cast<float>(r.minY));
}

TEST_F(TextGeneratorTest, LinesStackByLineHeightTimesSpacing) {
  const float lh = static_cast<float>(font_->GetLineMetrics(20).lineHeight);
  for (float spacing : {1.0f, 1.5f, 2.0f}) {
    GenerationSettings s = Settings(font_, 20, 1000, 1000);
    s.lineSpacing = spacing;
    ASSERT_TRUE(gen_.Populate("a\nb\nc", s));
    ASSERT_EQ(gen_.lineCount(), 3);
    EXPECT_EQ(gen_.lines()[0].topY, 0);
    EXPECT_NEAR(gen_.lines()[1].topY, -lh * spacing, 1);
    EXPECT_NEAR(gen_.lines()[2].topY, -2 * lh * spacing, 1);
    EXPECT_EQ(gen_.lines()[1].height, lh);
    // Glyphs follow their lines.
    EXPECT_NEAR(QuadBounds(gen_.verts(), 0, 1).minY - QuadBounds(gen_.verts(), 1, 1).minY,
                lh * spacing, 1);
  }
}

TEST_F(TextGeneratorTest, TruncationDrawsOnlyTheLinesThatFitWhole) {
  const float lh = static_cast<float>(font_->GetLineMetrics(20).lineHeight);
  GenerationSettings s = Settings(font_, 20, 1000, lh * 2.5f);
  ASSERT_TRUE(gen_.Populate("ab\ncd\nef\ngh", s));
  EXPECT_EQ(gen_.lineCount(), 2);
  EXPECT_EQ(gen_.vertexCount(), 16);
  EXPECT_EQ(gen_.characterCountVisible(), 6);  // "ab\ncd\n"
  s.verticalOverflow = VerticalOverflow::Overflow;
  ASSERT_TRUE(gen_.Populate("ab\ncd\nef\ngh", s));
  EXPECT_EQ(gen_.lineCount(), 4);
  EXPECT_EQ(gen_.vertexCount(), 32);
  // A rect lower than one line shows nothing under truncation.
  s = Settings(font_, 20, 1000, lh / 2);
  ASSERT_TRUE(gen_.Populate("ab", s));
  EXPECT_EQ(gen_.vertexCount(), 0);
  EXPECT_EQ(gen_.lineCount(), 0);
  // Truncation applies after wrapping.
  s = Settings(font_, 20, static_cast<float>(Advance(U'中', 20)) * 2 + 1, lh * 1.5f);
  ASSERT_TRUE(gen_.Populate("中文中文", s));
  EXPECT_EQ(gen_.vertexCount(), 8);
}

TEST_F(TextGeneratorTest, NineAnchorsPlaceTheBlockInTheRect) {
  const float w = 300, h = 200;
  const float lh = static_cast<float>(font_->GetLineMetrics(20).lineHeight);
  for (int a = 0; a < 9; ++a) {
    GenerationSettings s = Settings(font_, 20, w, h);
    s.pivot = {0.5f, 0.5f};  // rect from (-150, -100) to (150, 100)
    s.textAnchor = static_cast<TextAnchor>(a);
    ASSERT_TRUE(gen_.Populate("mm\nmmmm", s));
    ASSERT_EQ(gen_.lineCount(), 2);
    const float top = gen_.lines()[0].topY;
    const float bottom = gen_.lines()[1].topY - lh;
    const int col = a % 3, row = a / 3;
    if (row == 0) {
      EXPECT_EQ(top, 100) << a;
    }
    if (row == 1) {
      EXPECT_NEAR(top + bottom, 0, 1) << a;
    }
    if (row == 2) {
      EXPECT_EQ(bottom, -100) << a;
    }
    // Each line on its own: left edge, centre or right edge of the rect (pen positions).
    for (int line = 0; line < 2; ++line) {
      const size_t first = line == 0 ? 0 : 2;
      const size_t count = line == 0 ? 2 : 4;
      const CharInfo& start = gen_.characters()[static_cast<size_t>(
          gen_.lines()[static_cast<size_t>(line)].startCharIdx)];
      const CharInfo& last =
          gen_.characters()[static_cast<size_t>(
                                gen_.lines()[static_cast<size_t>(line)].startCharIdx) +
                            count - 1];
      const float penLeft = start.cursorPos.x;
      const float penRight = last.cursorPos.x + last.charWidth;
      if (col == 0) {
        EXPECT_EQ(penLeft, -150) << a;
      }
      if (col == 1) {
        EXPECT_NEAR(penLeft + penRight, 0, 1) << a;
      }
      if (col == 2) {
        EXPECT_EQ(penRight, 150) << a;
      }
      EXPECT_GE(QuadBounds(gen_.verts(), first, count).minX, penLeft - 2) << a;
    }
  }
}

TEST_F(TextGeneratorTest, CharacterAndLineRecordsFollowTheLayout) {
  const float m = static_cast<float>(Advance(U'm', 20));
  const float space = static_cast<float>(Advance(U' ', 20));
  ASSERT_TRUE(gen_.Populate("<b>mm</b> mm", Settings(font_, 20, 3 * m, 1000)));
  ASSERT_EQ(gen_.lineCount(), 2);
  // "<b>" is 3 characters, "mm" 2, "</b>" 4, " " 1, then "mm": the second line starts at 10.
  EXPECT_EQ(gen_.lines()[1].startCharIdx, 10);
  ASSERT_EQ(gen_.characterCountVisible(), 12);
  const auto& c = gen_.characters();
  EXPECT_EQ(c[0].charWidth, 0);  // tag characters take no room
  EXPECT_EQ(c[3].cursorPos.x, 0);
  EXPECT_GE(c[4].cursorPos.x, m);  // bold is at least as wide
  EXPECT_EQ(c[9].charWidth, space);
  EXPECT_EQ(c[10].cursorPos.x, 0);
  EXPECT_EQ(c[11].cursorPos.x, m);
  EXPECT_EQ(c[10].cursorPos.y, gen_.lines()[1].topY);
  EXPECT_EQ(c[0].cursorPos.y, 0);
}

TEST_F(TextGeneratorTest, PreferredSizesAndScaleFactor) {
  const float m = static_cast<float>(Advance(U'm', 20));
  const float lh = static_cast<float>(font_->GetLineMetrics(20).lineHeight);
  GenerationSettings s = Settings(font_, 20, 2 * m + 1, 10);
  EXPECT_EQ(gen_.GetPreferredWidth("mmm\nm", s), 3 * m);
  EXPECT_EQ(gen_.GetPreferredHeight("mmm\nm", s), 3 * lh);  // "mm" / "m" / "m"
  EXPECT_EQ(gen_.GetPreferredHeight("", s), 0);
  // At scale 2 glyphs are drawn at 40 px and placed in half units: about the same text size.
  s = Settings(font_, 20, 1000, 1000);
  s.scaleFactor = 2;
  ASSERT_TRUE(gen_.Populate("H", s));
  GlyphRecord big;
  ASSERT_TRUE(font_->GetCharacterInfo(U'H', big, 40));
  const auto b = QuadBounds(gen_.verts(), 0, 1);
  EXPECT_FLOAT_EQ(b.maxY - b.minY, big.glyphHeight() / 2.0f);
  EXPECT_NEAR(gen_.GetPreferredWidth("mmm", s), 3 * m, 1.5f);
}

TEST_F(TextGeneratorTest, BestFitChoosesTheLargestSizeThatFits) {
  GenerationSettings s = Settings(font_, 20, 200, 60);
  s.resizeTextForBestFit = true;
  s.resizeTextMinSize = 8;
  s.resizeTextMaxSize = 60;
  ASSERT_TRUE(gen_.Populate("短", s));
  const int oneGlyph = gen_.fontSizeUsedForBestFit();
  EXPECT_GT(oneGlyph, 30);
  EXPECT_LE(font_->GetLineMetrics(oneGlyph).lineHeight, 60);
  EXPECT_GT(font_->GetLineMetrics(oneGlyph + 1).lineHeight, 60);

  const std::string longer = "这是一段需要自动缩小才能放进矩形的较长文字 with Latin words too";
  ASSERT_TRUE(gen_.Populate(longer, s));
  const int used = gen_.fontSizeUsedForBestFit();
  EXPECT_LT(used, oneGlyph);
  EXPECT_GE(used, 8);
  // Everything is drawn and the drawn lines fit the rect.
  EXPECT_EQ(gen_.vertexCount(), 4 * 38);
  const auto b = QuadBounds(gen_.verts(), 0, static_cast<size_t>(gen_.vertexCount() / 4));
  EXPECT_GE(b.minY, -60);
  EXPECT_LE(b.maxX, 201);
  // One size larger would not fit.
  GenerationSettings bigger = s;
  bigger.resizeTextForBestFit = false;
  bigger.fontSize = used + 1;
  bigger.verticalOverflow = VerticalOverflow::Overflow;
  EXPECT_GT(gen_.GetPreferredHeight(longer, bigger), 60);
}

TEST_F(TextGeneratorTest, InvalidUtf8BecomesReplacementCharactersAndAstralCharactersCountTwice) {
  GenerationSettings s = Settings(font_, 20, 1000, 1000);
  // Lone continuation, truncated 3-byte sequence, overlong slash, a surrogate, a valid 'A'.
  ASSERT_TRUE(
      gen_.Populate("\x80\xE4\xB8 \xC0\xAF\xED\xA0\x80"
                    "A",
                    s));
  // One replacement per maximal invalid subpart: 1 + 1 + 2 + 3, then 'A'.
  EXPECT_EQ(gen_.vertexCount(), 4 * 8);
  EXPECT_EQ(gen_.characterCountVisible(), 9);
  // U+1F600 (4 bytes) is one quad and two UTF-16 units; the next line's index counts both.
  ASSERT_TRUE(
      gen_.Populate("a\xF0\x9F\x98\x80"
                    "b\nc",
                    s));
  EXPECT_EQ(gen_.vertexCount(), 16);
  ASSERT_EQ(gen_.lineCount(), 2);
  EXPECT_EQ(gen_.lines()[1].startCharIdx, 5);
  EXPECT_EQ(gen_.characterCountVisible(), 6);
}

// Arbitrary bytes never crash the generator, and the quad count always equals the number of
// decoded characters that are neither white space nor line feeds (rich text off).
TEST_F(TextGeneratorTest, ArbitraryBytesKeepOneQuadPerNonSpaceCharacter) {
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  const char pieces[][9] = {"\xE4\xB8\xAD",     "a",    " ",    "\n",   "<b>", "</b>",
                            "\xF0\x9F\x98\x80", "\xC3", "\x80", "\xFF", "\t",  "<size=9>"};
  for (int round = 0; round < 300; ++round) {
    std::string s;
    const int len = static_cast<int>(next() % 40);
    for (int i = 0; i < len; ++i) {
      if (next() % 3 == 0) {
        s += static_cast<char>(next());
      } else {
        s += pieces[next() % std::size(pieces)];
      }
    }
    GenerationSettings settings =
        Settings(font_, 12 + static_cast<int>(next() % 20), static_cast<float>(next() % 200), 1e6f);
    settings.richText = false;
    settings.verticalOverflow = VerticalOverflow::Overflow;
    ASSERT_TRUE(gen_.Populate(s, settings));
    int drawn = 0;
    for (char32_t c : DecodeUtf8(s)) drawn += !IsWhiteSpace(c);
    ASSERT_EQ(gen_.vertexCount(), 4 * drawn) << round;
    settings.richText = true;
    ASSERT_TRUE(gen_.Populate(s, settings));
    ASSERT_EQ(gen_.vertexCount() % 4, 0);
    ASSERT_LE(gen_.vertexCount(), 4 * drawn);
  }
}

TEST_F(TextGeneratorTest, AtlasGrowthDuringAFillLeavesEveryQuadOnItsGlyph) {
  FontLibrary::Options o;
  o.font.initialAtlasSize = 64;
  FontLibrary small(o);
  Font* font = small.Load(kBuiltInFontName);
  ASSERT_NE(font, nullptr);
  std::string textWithMany;
  for (char32_t c = 0x4E00; c < 0x4E00 + 150; ++c) {
    textWithMany += static_cast<char>(0xE0 | (c >> 12));
    textWithMany += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    textWithMany += static_cast<char>(0x80 | (c & 0x3F));
  }
  int fired = 0;
  int vertsSeen = -1;
  font->textureRebuilt += [&](Font*) {
    ++fired;
    vertsSeen = gen_.vertexCount();  // the notice comes with the output complete
  };
  GenerationSettings s = Settings(font, 24, 600, 2000);
  ASSERT_TRUE(gen_.Populate(textWithMany, s));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(vertsSeen, 600);
  for (int q = 0; q < 150; ++q) {
    GlyphRecord r;
    ASSERT_TRUE(font->GetCharacterInfo(0x4E00 + static_cast<char32_t>(q), r, 24));
    EXPECT_EQ(gen_.verts()[static_cast<size_t>(q) * 4].uv0.x, r.uvTopLeft.x) << q;
    EXPECT_EQ(gen_.verts()[static_cast<size_t>(q) * 4].uv0.y, r.uvTopLeft.y) << q;
    EXPECT_EQ(gen_.verts()[static_cast<size_t>(q) * 4 + 2].uv0.x, r.uvBottomRight.x) << q;
  }
  // Filling again changes nothing in the atlas.
  const uint64_t version = font->atlas().version();
  ASSERT_TRUE(gen_.Populate(textWithMany, s));
  EXPECT_EQ(font->atlas().version(), version);
  EXPECT_EQ(fired, 1);
}

// Characters that share a slot of the generator's glyph memory (512 and 8192 apart) and a
// long text of many distinct ones, repeated: every quad stays on its own glyph, and a short
// text after the long one lays out as a fresh generator lays it out.
TEST_F(TextGeneratorTest, ManyDistinctCharactersEachKeepTheirOwnGlyph) {
  std::vector<char32_t> chars;
  for (char32_t c = 0x4E00; c < 0x4E00 + 1500; ++c) chars.push_back(c);
  for (char32_t c : {0x4E00 + 0x2000, 0x4E00 + 0x200, 0x4E05 + 0x2000}) chars.push_back(c);
  const size_t distinct = chars.size();
  for (size_t i = 0; i < distinct; ++i) chars.push_back(chars[(i * 7) % distinct]);
  std::string text;
  for (char32_t c : chars) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  const GenerationSettings s = Settings(font_, 24, 800, 100000);
  ASSERT_TRUE(gen_.Populate(text, s));
  ASSERT_EQ(gen_.vertexCount(), static_cast<int>(chars.size() * 4));
  for (size_t q = 0; q < chars.size(); ++q) {
    GlyphRecord r;
    ASSERT_TRUE(font_->GetCharacterInfo(chars[q], r, 24)) << q;
    ASSERT_EQ(gen_.verts()[q * 4].uv0.x, r.uvTopLeft.x) << q;
    ASSERT_EQ(gen_.verts()[q * 4].uv0.y, r.uvTopLeft.y) << q;
    ASSERT_EQ(gen_.verts()[q * 4 + 2].uv0.x, r.uvBottomRight.x) << q;
  }
  const std::string shortText = "ab 中文 \xe6\xb8\x80";  // U+6E00 is U+4E00 + 8192
  ASSERT_TRUE(gen_.Populate(shortText, s));
  TextGenerator fresh;
  ASSERT_TRUE(fresh.Populate(shortText, s));
  ASSERT_EQ(gen_.vertexCount(), fresh.vertexCount());
  for (int v = 0; v < fresh.vertexCount(); ++v) {
    EXPECT_EQ(gen_.verts()[v].position.x, fresh.verts()[v].position.x) << v;
    EXPECT_EQ(gen_.verts()[v].position.y, fresh.verts()[v].position.y) << v;
    EXPECT_EQ(gen_.verts()[v].uv0.x, fresh.verts()[v].uv0.x) << v;
    EXPECT_EQ(gen_.verts()[v].uv0.y, fresh.verts()[v].uv0.y) << v;
  }
}

// A generator remembers glyphs between fills; what it remembers must follow the font it is
// given and every repack of that font's atlas, whoever caused it.
TEST_F(TextGeneratorTest, ReusedGeneratorFollowsFontChangesAndRepacks) {
  FontLibrary::Options o;
  o.font.initialAtlasSize = 64;
  FontLibrary small(o);
  Font* a = small.Load(kBuiltInFontName);
  ASSERT_NE(a, nullptr);
  std::ifstream in(std::string(kBuiltInFontFile), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  auto expectOnGlyphs = [&](Font* font, const char* label) {
    const char32_t chars[] = {U'a', U'b', U'中'};
    ASSERT_EQ(gen_.vertexCount(), 12) << label;
    for (size_t q = 0; q < 3; ++q) {
      GlyphRecord r;
      ASSERT_TRUE(font->GetCharacterInfo(chars[q], r, 24)) << label;
      EXPECT_EQ(gen_.verts()[q * 4].uv0.x, r.uvTopLeft.x) << label << " " << q;
      EXPECT_EQ(gen_.verts()[q * 4].uv0.y, r.uvTopLeft.y) << label << " " << q;
      EXPECT_EQ(gen_.verts()[q * 4 + 2].uv0.x, r.uvBottomRight.x) << label << " " << q;
    }
  };
  ASSERT_TRUE(gen_.Populate("ab中", Settings(a, 24, 500, 500)));
  expectOnGlyphs(a, "first");
  // Someone else's request grows the atlas: every place moves.
  std::string many;
  for (char32_t c = 0x5000; c < 0x5000 + 120; ++c) {
    many += static_cast<char>(0xE0 | (c >> 12));
    many += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (c & 0x3F));
  }
  ASSERT_TRUE(a->RequestCharactersInTexture(many, 24));
  ASSERT_TRUE(gen_.Populate("ab中", Settings(a, 24, 500, 500)));
  expectOnGlyphs(a, "after repack");
  // Another font, then a font made where a destroyed one was.
  Font* b = small.LoadFromBytes("B", bytes);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(gen_.Populate("ab中", Settings(b, 24, 500, 500)));
  expectOnGlyphs(b, "second font");
  small.Unload("B");
  Font* c = small.LoadFromBytes("C", bytes);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->RequestCharactersInTexture(many, 24));  // a different layout than B had
  ASSERT_TRUE(gen_.Populate("ab中", Settings(c, 24, 500, 500)));
  expectOnGlyphs(c, "replacement font");
}

TEST_F(TextGeneratorTest, NoFontGivesFalseAndNoOutput) {
  ASSERT_TRUE(gen_.Populate("abc", Settings(font_, 20, 100, 100)));
  EXPECT_FALSE(gen_.Populate("abc", Settings(nullptr, 20, 100, 100)));
  EXPECT_EQ(gen_.vertexCount(), 0);
  EXPECT_EQ(gen_.lineCount(), 0);
  EXPECT_EQ(gen_.GetPreferredWidth("abc", Settings(nullptr, 20, 100, 100)), 0);
}

}  // namespace
}  // namespace text
