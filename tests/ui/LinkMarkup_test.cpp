// The one-pass link mark-up against the regular-expression passes it replaced (kept here as the
// reference), on generated texts full of near-misses; and texts of 10,000 links and of 10,000
// unclosed starts, whose timing lives in bench/ui.
#include "ui/LinkMarkup.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"
#include "ui/TextClickLink.h"

namespace {

using korvo::HrefInfo__;
using korvo::TextClickLink;

// The former passes: ICU patterns over the whole text, the counts taken afresh per link.
class Reference {
 public:
  // The patterns are compiled once and shared by every call; a matcher is made for each use.
  Reference() {
    // DOTALL lets the display text run across line ends, while the name stops at white space or
    // ">" and needs at least one character, so "<link=>x</link>" is no link. The lazy middle group
    // ends at the first "</link>": "<link=a>x<link=b>y</link>z</link>" is one link named a showing
    // "x<link=b>y", with "z</link>" left over.
    href_ = Compile("<link=([^>\\n\\s]+)>(.*?)(</link>)", UREGEX_DOTALL);
    space_ = Compile("\\s", 0);
    // Without DOTALL a tag cannot span a line end. It runs from the first "<" to the nearest ">",
    // so "<<<b>>>" loses "<<<b>" and keeps ">>".
    tag_ = Compile("<(.*?)>", 0);
  }

  std::string Nomal(const std::string& text) const {
    icu::UnicodeString out;
    bool any = false;
    out += ForEach(icu::UnicodeString::fromUTF8(text),
                   [&](const icu::UnicodeString& before, const icu::UnicodeString&,
                       const icu::UnicodeString& display) {
                     any = true;
                     out += before;
                     out += display;
                   });
    // A text without links goes back byte for byte. The trip through UTF-16 would turn a broken
    // UTF-8 byte into U+FFFD.
    return any ? Utf8(out) : text;
  }

  std::string Init(const std::string& text, const std::string& hex) const {
    icu::UnicodeString out;
    bool any = false;
    out += ForEach(icu::UnicodeString::fromUTF8(text),
                   [&](const icu::UnicodeString& before, const icu::UnicodeString&,
                       const icu::UnicodeString& display) {
                     any = true;
                     out += before;
                     out += icu::UnicodeString::fromUTF8("<color=#" + hex + ">");
                     out += display;
                     out += icu::UnicodeString::fromUTF8("</color>");
                   });
    return any ? Utf8(out) : text;
  }

  // White space goes before tags, and the order matters: "<b\n>" first becomes "<b>" and then
  // counts as a tag, so it adds nothing. The length is in UTF-16 units, so a surrogate pair counts
  // as two.
  int Visible(const icu::UnicodeString& u) const {
    return DeleteAll(*tag_, DeleteAll(*space_, u)).length();
  }

  std::string Output(const std::string& text, int vertCount, std::vector<HrefInfo__>& infos) const {
    infos.clear();
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    // Wide applies when vertCount is more than four for each visible unit of the source text, and
    // it holds for all links of the call.
    const bool wide = 4 * Visible(s) < vertCount;
    icu::UnicodeString b;
    b += ForEach(s, [&](const icu::UnicodeString& before, const icu::UnicodeString& name,
                        const icu::UnicodeString& display) {
      b += before;
      // Four times the units that tags take up in the output so far, measured before this link's
      // own colour tag is added. After a first link "<link=a>b</link>" the output holds 16 + 8 tag
      // units, so an adjacent second link gets t = 96.
      const int t = wide ? 4 * (b.length() - DeleteAll(*tag_, b).length()) : 0;
      b += icu::UnicodeString::fromUTF8("<color=#f9FEC91>");
      // Measured with the colour tag already appended, because a stray "<" before the link merges
      // with it into one tag. In "a<<link=b>c</link>>" the start is therefore 1, not 2.
      const int start = Visible(b);
      HrefInfo__ info;
      // For "<link=a>b</link>" alone, start and t are 0 and one unit is visible: the narrow rule
      // gives 0 to 3, the wide rule 80 to 91.
      info.startIndex = 4 * start + t + (wide ? 80 : 0);
      info.endIndex = 4 * (start + Visible(display)) + t + (wide ? 87 : -1);
      info.name = Utf8(name);
      infos.push_back(info);
      b += display;
      b += icu::UnicodeString::fromUTF8("</color>");
    });
    // Unlike the other two passes, this one converts even a text without links, so a broken byte
    // comes out as U+FFFD here.
    return Utf8(b);
  }

 private:
  static std::unique_ptr<icu::RegexPattern> Compile(const char* pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, where, status));
    EXPECT_TRUE(U_SUCCESS(status)) << pattern;
    return p;
  }
  static std::string Utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
  }
  static icu::UnicodeString DeleteAll(const icu::RegexPattern& p, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(p.matcher(text, status));
    return m->replaceAll(icu::UnicodeString(), status);
  }
  // Calls fn for each link from left to right with the text since the previous link, the name and
  // the display text, then returns what follows the last link. Without a link that is the whole
  // text, so callers append the result to finish their output.
  template <class F>
  icu::UnicodeString ForEach(const icu::UnicodeString& text, F&& fn) const {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to the text and does not copy it. A caller's temporary is enough, as it
    // lives until the whole call expression ends.
    std::unique_ptr<icu::RegexMatcher> m(href_->matcher(text, status));
    int32_t last = 0;
    while (m->find(status) && U_SUCCESS(status)) {
      fn(icu::UnicodeString(text, last, m->start(status) - last), m->group(1, status),
         m->group(2, status));
      last = m->end(status);
    }
    return icu::UnicodeString(text, last);
  }

  // Matchers keep pointing at their pattern, so the patterns have to outlive them.
  std::unique_ptr<icu::RegexPattern> href_, space_, tag_;
};

class LinkMarkupTest : public korvo::test::EngineTest {
 protected:
  // Initialised after the EngineTest base is constructed and before SetUp runs.
  TextClickLink& t = engine::SceneObject::Create("t").AddComponent<TextClickLink>();
  Reference ref;

  void ExpectSame(const std::string& text) {
    SCOPED_TRACE(text);
    EXPECT_EQ(t.GetOutputText_Nomal(text), ref.Nomal(text));
    EXPECT_EQ(t.GetOutputText_Init(text), ref.Init(text, "0000FFFF"));
    EXPECT_EQ(t.VisibleLength(text), ref.Visible(icu::UnicodeString::fromUTF8(text)));
    // With 0 the wide test can't hold; with 1,048,576 it holds for texts of fewer than 262,144
    // visible units, far more than the texts given here.
    for (int vertCount : {0, 1 << 20}) {  // narrow and wide index rules
      std::vector<HrefInfo__> expected;
      EXPECT_EQ(t.GetOutputText(text, vertCount), ref.Output(text, vertCount, expected));
      // Stops here on a mismatch, so the loop below cannot index past the shorter list.
      ASSERT_EQ(t.m_HrefInfos.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.m_HrefInfos[i].startIndex, expected[i].startIndex) << i;
        EXPECT_EQ(t.m_HrefInfos[i].endIndex, expected[i].endIndex) << i;
        EXPECT_EQ(t.m_HrefInfos[i].name, expected[i].name) << i;
      }
    }
  }
};

// Texts glued from pieces that make near-links, tags across pieces, every kind of line end and
// white space, surrogate pairs and a broken UTF-8 byte.
TEST_F(LinkMarkupTest, GeneratedTextsReadAsTheRegularExpressionsRead) {
  const std::vector<std::string> pieces = {"<link=",
                                           "</link>",
                                           "<link=a>",
                                           "x</link>",
                                           "<",
                                           ">",
                                           "<b>",
                                           "</",
                                           "link",
                                           "=",
                                           "a",
                                           "中",
                                           " ",
                                           "\n",
                                           "\r",
                                           "\v",
                                           "\f",
                                           "\t",
                                           "\xC2\x85",
                                           "\xE2\x80\xA8",
                                           "\xE3\x80\x80",
                                           "\xC2\xA0",
                                           "\xF0\x9F\x98\x80",
                                           "\xFF"};
  const std::vector<std::string> fixed = {"",
                                          "<link=a>b</link>",
                                          "<link=>x</link>",
                                          "<link=a b>x</link>",
                                          "<link=a\nb>x</link>",
                                          "<link=a>x<link=b>y</link>z</link>",
                                          "<link=a>>x</link>",
                                          "<link=<link=a>x</link>",
                                          "a<<link=b>c</link>>",
                                          "<b\n><link=k>v</link>",
                                          "<link=a>x</link",
                                          "<<<b>>>",
                                          "<link=\xF0\x9F\x98\x80>\xF0\x9F\x98\x80</link>"};
  for (const std::string& text : fixed) ExpectSame(text);
  // A fixed seed repeats the same texts on every run with the same standard library.
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), count(1, 14);
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    for (size_t k = count(rng); k > 0; --k) text += pieces[pick(rng)];
    ExpectSame(text);
    // The first differing text ends the run, so its trace isn't buried under later ones.
    if (HasFailure()) break;
  }
}

// 10,000 links and 10,000 unclosed starts come out right (and, being one pass, at once).
TEST_F(LinkMarkupTest, TenThousandLinks) {
  constexpr int kLinks = 10000;
  std::string text, shown, coloured;
  for (int i = 0; i < kLinks; ++i) {
    const std::string n = std::to_string(i);
    text += "item <link=" + n + ">#" + n + "</link>, ";
    shown += "item #" + n + ", ";
    coloured += "item <color=#f9FEC91>#" + n + "</color>, ";
  }
  EXPECT_EQ(t.GetOutputText_Nomal(text), shown);
  // A vertCount of 0 selects the narrow rule, which the index sums below rely on.
  EXPECT_EQ(t.GetOutputText(text, 0), coloured);
  ASSERT_EQ(t.m_HrefInfos.size(), static_cast<size_t>(kLinks));
  // Visible units before link i: "item" and "#n," of every earlier link, then "item".
  int before = 0;
  for (int i = 0; i < kLinks; ++i) {
    const int digits = static_cast<int>(std::to_string(i).size());
    const HrefInfo__& info = t.m_HrefInfos[static_cast<size_t>(i)];
    ASSERT_EQ(info.name, std::to_string(i));
    // Link 0 has "item" before it and shows "#0", giving 16 to 23. Then before grows by 7 for
    // "item#0,", so link 1 starts at 44.
    ASSERT_EQ(info.startIndex, 4 * (before + 4)) << i;
    ASSERT_EQ(info.endIndex, 4 * (before + 4 + 1 + digits) - 1) << i;
    before += 4 + 1 + digits + 1;
  }

  std::string unclosed;
  // No start here ever finds a "</link>", so a search to the end of the text from each one would
  // cost quadratic time.
  for (int i = 0; i < kLinks; ++i) unclosed += "<link=" + std::to_string(i) + ">open ";
  EXPECT_EQ(t.GetOutputText_Nomal(unclosed), unclosed);
  EXPECT_EQ(t.GetOutputText(unclosed, 0), unclosed);
  // The list still held the 10,000 links of the earlier call, so this also checks that a text
  // without links empties it.
  EXPECT_TRUE(t.m_HrefInfos.empty());
}

}  // namespace
