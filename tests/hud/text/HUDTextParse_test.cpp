/*
 * Checks the parser that turns HUD mark-up into a flat array of records plus the text left
 * visible. Describe() prints the records as a short string, so a table of inputs can be compared
 * with expected strings, and further tests look at links, icon names, number limits, buffer growth
 * and UTF-16 handling. The tests go through one shared parser whose buffers are reused from text
 * to text. Only the first m_SpriteCount records belong to the current text; what lies beyond them
 * may be left from an earlier one.
 */
#include "hud/text/HUDTextParse.h"

#include <gtest/gtest.h>

#include <string>

#include "hud/atlas/CAtlasMng.h"
#include "tests/hud/SamplePackage.h"

namespace korvo {
namespace {

using Type = UIFontUnitType;

// A compact picture of the records: c(x) character, l(x) link character, #r,g,b,a colour,
// I(id:wxh) icon, G(id:wxh) animated sprite, S(wxh) space, E line break.
std::string Describe(const HUDTextParse& p) {
  std::string out;
  // Runs to the record count and not to the array's size, since the array is larger than the text
  // needs.
  for (int32_t k = 0; k < p.m_SpriteCount; ++k) {
    const HUDCharInfo& r = p.m_Sprites[size_t(k)];
    auto size = [&] {
      return std::to_string(r.SpriteWidth) + "x" + std::to_string(r.SpriteHeight);
    };
    switch (r.CharType) {
      case Type::UnitType_Char:
      case Type::UnitType_Link: {
        out += r.CharType == Type::UnitType_Char ? "c(" : "l(";
        // ASCII is printed as itself; other units get "U+" and their value in decimal, not the
        // usual hexadecimal.
        out += r.ch < 0x80 ? std::string(1, char(r.ch)) : "U+" + std::to_string(int(r.ch));
        out += ")";
        if (r.bCustomColor) {
          out += "#" + std::to_string(r.CustomColor.r) + "," + std::to_string(r.CustomColor.g) +
                 "," + std::to_string(r.CustomColor.b) + "," + std::to_string(r.CustomColor.a);
        }
        // Link characters count as characters too, so this flag alone does not tell the two kinds
        // apart.
        EXPECT_TRUE(r.bChar);
        break;
      }
      case Type::UnitType_Icon:
        out += "I(" + std::to_string(r.SpriteID) + ":" + size() + ")";
        break;
      case Type::UnitType_Gif:
        out += "G(" + std::to_string(r.SpriteID) + ":" + size() + ")";
        break;
      case Type::UnitType_Space:
        out += "S(" + size() + ")";
        break;
      case Type::UnitType_Enter:
        EXPECT_EQ(r.ch, u'\n');
        // A break normally has no size. Printing one if present makes a stale value show up as a
        // mismatch.
        out += "E" + (r.SpriteWidth || r.SpriteHeight ? size() : "");
        break;
    }
    // Colour applies to characters only, so the other records must not carry the flag even inside
    // a colour tag.
    if (!r.bChar) {
      EXPECT_FALSE(r.bCustomColor);
    }
    out += " ";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

using HUDTextParseTest = test::SamplePackageTest;

TEST_F(HUDTextParseTest, MarkupCases) {
  struct Case {
    std::string text;
    std::string records;
    // Tags vanish from this text, but an escaped break stays as typed: "a\\nb" yields an E record
    // while both of its characters remain here.
    std::string visible;
  };
  // Colours nest: [-] returns to the previous one and is ignored when none is open. Decimal
  // channels have three digits each, with alpha first in the twelve-digit form, and stop at 255,
  // so 300020010 is 255, 20, 10. A tag that is unfinished or malformed is mostly shown as plain
  // characters.
  const Case cases[] = {
      {"A[FF0000]B[-]C", "c(A) c(B)#255,0,0,255 c(C)", "ABC"},
      {"[1#128255000000]x", "c(x)#255,0,0,128", "x"},
      {"[2#300020010]x[0#]y", "c(x)#255,20,10,255 c(y)", "xy"},
      {"[-][0#]a", "c(a)", "a"},
      {"[ff00Aa]a[00ff00]b[-]c[-]d", "c(a)#255,0,170,255 c(b)#0,255,0,255 c(c)#255,0,170,255 c(d)",
       "abcd"},
      {"a\nb", "c(a) E c(b)", "a\nb"},
      {"a\\nb", "c(a) E c(b)", "a\\nb"},
      {"a\\\\b", "c(a) c(\\) c(b)", "a\\\\b"},
      {"a\\xb", "c(a) c(\\) c(x) c(b)", "a\\xb"},
      {"a\\", "c(a) c(\\)", "a\\"},
      {std::string("a\0b", 3), "c(a) c(b)", std::string("a\0b", 3)},
      {"[4#12]", "I(12:0x0)", ""},
      {"[4#12;30;40]", "I(12:30x40)", ""},
      {"[4#;5]", "I(0:5x0)", ""},
      {"[4#1;2;3;4]z", "I(1:2x3) c(z)", "z"},
      {"[4#]", "c([) c(4) c(#) c(])", "[4#]"},
      {"[4#1x]", "c([) c(4) c(#) c(1) c(x) c(])", "[4#1x]"},
      {"[6#3;9x;5]!", "G(3:9x0) c(!)", "!"},
      {"[6#3", "c([) c(6) c(#) c(3)", "[6#3"},
      {"[8#20-10]", "S(20x10)", ""},
      {"[8#-]", "S(0x0)", ""},
      {"[8#20]", "c([) c(8) c(#) c(2) c(0) c(])", "[8#20]"},
      {"[3#abc", "c([) c(3) c(#) c(a) c(b) c(c)", "[3#abc"},
      {"[Q#x", "c([) c(Q) c(#) c(x)", "[Q#x"},
      {"[9#x", "c(9) c(#) c(x)", "9#x"},
      {"[12345]", "c([) c(1) c(2) c(3) c(4) c(5) c(])", "[12345]"},
      {"[GG0000]", "c([) c(G) c(G) c(0) c(0) c(0) c(0) c(])", "[GG0000]"},
      {"[", "c([)", "["},
      {"[7#Sword]x;y]", "l(S) l(w) l(o) l(r) l(d) c(x) c(;) c(y) c(])", "Swordx;y]"},
      // The first ']' ends the link, so a colour tag inside it never completes: its '[' shows.
      {"[FF0000][7#a[00FF00]b[-]c",
       "l(a)#255,0,0,255 l([)#255,0,0,255 l(0)#255,0,0,255 "
       "l(0)#255,0,0,255 l(F)#255,0,0,255 l(F)#255,0,0,255 l(0)#255,0,0,255 l(0)#255,0,0,255 "
       "c(b)#255,0,0,255 c(c)",
       "a[00FF00bc"},
      {"[7#x", "c([) c(7) c(#) c(x)", "[7#x"},
      // The icon and space records carry no colour even under a colour.
      {"[00FF00][4#1;2;3][8#4-5]a", "I(1:2x3) S(4x5) c(a)#0,255,0,255", "a"},
  };
  // One parser takes all cases in turn, so anything left over from one text would break the next.
  HUDTextParse& p = HUDTextParse::Instance();
  for (const Case& c : cases) {
    p.ParseText(c.text);
    EXPECT_EQ(Describe(p), c.records) << c.text;
    EXPECT_EQ(p.m_szText, c.visible) << c.text;
    // Depends on a '[' being in the text at all, not on a valid tag: a lone "[" sets it too.
    EXPECT_EQ(p.m_bCharDirty, c.text.find('[') != std::string::npos) << c.text;
  }
}

TEST_F(HUDTextParseTest, LinksRecordTextDescriptionAndType) {
  HUDTextParse& p = HUDTextParse::Instance();
  // The part before the first ';' is shown and becomes the link text. After it, a letter and a
  // colon choose the link type, and the rest is the description.
  p.ParseText("[7#Sword;U:Best]");
  EXPECT_EQ(Describe(p), "l(S) l(w) l(o) l(r) l(d)");
  ASSERT_EQ(p.m_CustomObj.size(), 1u);
  EXPECT_EQ(p.m_CustomObj[0].m_szLink, "Sword");
  EXPECT_EQ(p.m_CustomObj[0].m_szCustomDesc, "Best");
  EXPECT_EQ(p.m_CustomObj[0].m_HyperlinkType, UIHyperlinkType::Underline);
  EXPECT_EQ(p.m_CustomObj[0].m_type, UIFontUnitType::UnitType_Link);

  struct Case {
    const char* text;
    const char* desc;
    UIHyperlinkType type;
  };
  // An unknown type letter is still removed along with its colon. Only the first ';' separates, so
  // "b;c" stays whole as the description.
  const Case cases[] = {{"[7#a;f:xy]", "xy", UIHyperlinkType::Underline_Flash},
                        {"[7#a;Q:xy]", "xy", UIHyperlinkType::None},
                        {"[7#a;U:]", "U:", UIHyperlinkType::None},  // too short for a type
                        {"[7#a;b;c]", "b;c", UIHyperlinkType::None},
                        {"[7#a]", "", UIHyperlinkType::None}};
  for (const Case& c : cases) {
    p.ParseText(c.text);
    ASSERT_EQ(p.m_CustomObj.size(), 1u) << c.text;
    EXPECT_EQ(p.m_CustomObj[0].m_szCustomDesc, c.desc) << c.text;
    EXPECT_EQ(p.m_CustomObj[0].m_HyperlinkType, c.type) << c.text;
  }
  // A '[' inside a link is an ordinary character and does not open a tag.
  p.ParseText("[7#x[y;d]");
  EXPECT_EQ(Describe(p), "l(x) l([) l(y)");
  ASSERT_EQ(p.m_CustomObj.size(), 1u);
  EXPECT_EQ(p.m_CustomObj[0].m_szLink, "x[y");
  EXPECT_EQ(p.m_CustomObj[0].m_szCustomDesc, "d");
  p.ParseText("plain");
  // Links of the previous text must not survive into one that has none.
  EXPECT_TRUE(p.m_CustomObj.empty());
}

TEST_F(HUDTextParseTest, IconsByNameResolveThroughTheAtlas) {
  HUDTextParse& p = HUDTextParse::Instance();
  const int32_t seven = CAtlasMng::instance().SpriteNameToID("white7");
  // Without this, a failed lookup would give 0 on both sides and the comparison would prove
  // nothing.
  ASSERT_NE(seven, 0);
  p.ParseText("[5#white7][5#nosuchsprite][5#]");
  // An unknown or empty name still produces an icon record, with id 0.
  EXPECT_EQ(Describe(p), "I(" + std::to_string(seven) + ":0x0) I(0:0x0) I(0:0x0)");
}

TEST_F(HUDTextParseTest, NumbersSaturateAtTheirFieldRange) {
  HUDTextParse& p = HUDTextParse::Instance();
  // Ids stop at 2147483647 and sizes at 32767, so 70000 and 40000 both become 32767. The -1 is not
  // read as a number and leaves 0.
  p.ParseText("[4#99999999999999999999;70000;32767][6#2147483648;-1][8#40000-99999999999]");
  EXPECT_EQ(Describe(p), "I(2147483647:32767x32767) G(2147483647:0x0) S(32767x32767)");
}

TEST_F(HUDTextParseTest, BuffersGrowAndRecycledRecordsAreRewritten) {
  HUDTextParse& p = HUDTextParse::Instance();
  std::string text;
  // Cycles through an icon, a break and a red letter, 50 of each, which makes 150 records.
  for (int k = 0; k < 150; ++k)
    text += k % 3 == 0 ? "[4#1;2;3]" : (k % 3 == 1 ? "\n" : "[FF0000]x");
  p.ParseText(text);
  ASSERT_EQ(p.m_SpriteCount, 150);
  EXPECT_GE(p.m_Sprites.size(), 150u);
  EXPECT_EQ(p.m_ValidChars.size(), p.m_Sprites.size());
  // Only one of the three kinds is counted here, a third of the records.
  EXPECT_EQ(p.m_nCharCount, 50);
  EXPECT_EQ(p.m_Sprites[149].CharType, UIFontUnitType::UnitType_Char);
  // Record 147 is an icon, since 147 divides by 3, and has the width 2 from its tag.
  EXPECT_EQ(p.m_Sprites[147].SpriteWidth, 2);

  // A layout wrote sizes and positions into the records; the next text rewrites every field.
  for (HUDCharInfo& r : p.m_Sprites) {
    // Values that a parse would not produce for "a\nb", so a field that was not rewritten is
    // noticed.
    r.SpriteWidth = 9;
    r.SpriteHeight = 9;
    r.nX = 5;
    r.SpriteID = 3;
  }
  p.ParseText("a\nb");
  EXPECT_EQ(Describe(p), "c(a) E c(b)");
  EXPECT_EQ(p.m_Sprites[0].SpriteID, 0);
  EXPECT_EQ(p.m_Sprites[1].SpriteWidth, 0);
  EXPECT_EQ(p.m_Sprites[2].nX, 0);
  EXPECT_FALSE(p.m_Sprites[0].bCustomColor);

  // Buffers a caller emptied are made usable again.
  p.m_Sprites.clear();
  // Both arrays are emptied because the parser keeps them at equal size; the next parse has to
  // restore both.
  p.m_ValidChars.clear();
  p.ParseText("[-]ok");
  EXPECT_EQ(Describe(p), "c(o) c(k)");
  EXPECT_EQ(p.m_szText, "ok");
}

TEST_F(HUDTextParseTest, Utf16UnitsAndLineHeights) {
  HUDTextParse& p = HUDTextParse::Instance();
  p.ParseText("你[FF0000]好\xF0\x9F\x98\x80");  // CJK and an emoji (a surrogate pair)
  // Records are UTF-16 units: one for each Chinese character and two for the emoji.
  EXPECT_EQ(p.m_SpriteCount, 4);
  EXPECT_EQ(p.m_Sprites[0].ch, u'你');
  EXPECT_EQ(p.m_Sprites[2].ch, 0xD83D);
  EXPECT_EQ(p.m_Sprites[3].ch, 0xDE00);
  // The two halves of the pair are joined again when the visible text is turned back into UTF-8.
  EXPECT_EQ(p.m_szText, "你好\xF0\x9F\x98\x80");
  p.ParseText(std::u16string_view(u"x[-]y"));
  EXPECT_EQ(p.m_szText, "xy");
  // A lead byte without its continuation becomes the replacement character U+FFFD and does not
  // stop the parse.
  p.ParseText("\xC3");  // malformed UTF-8
  EXPECT_EQ(p.m_Sprites[0].ch, 0xFFFD);
  p.ParseText("");
  EXPECT_EQ(p.m_SpriteCount, 0);
  EXPECT_EQ(p.m_szText, "");

  // More than 100 lines: the table grows instead of being written past its end.
  ASSERT_EQ(p.LineHeight.size(), 100u);
  for (int32_t line = 0; line < 250; ++line) p.LineHeightAt(line) = static_cast<int16_t>(line);
  EXPECT_GE(p.LineHeight.size(), 250u);
  // The last entry of the original table, to show that growth keeps the values already written.
  EXPECT_EQ(p.LineHeightAt(99), 99);
  EXPECT_EQ(p.LineHeightAt(249), 249);
}

}  // namespace
}  // namespace korvo
