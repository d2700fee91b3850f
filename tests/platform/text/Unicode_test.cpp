/*
 * Runs one table of byte strings through the text layer's decoder and the engine's sanitiser, so a
 * replacement rule changed in just one of them fails here.
 */
#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Utf.h"

namespace {

// The text layer and the archives decode malformed bytes alike: one U+FFFD per maximal subpart.
struct Malformed {
  const char* name;
  // Built from a plain literal, so a zero byte would end the row early.
  std::string bytes;
  std::u32string decoded;
};

// E1 80 could still begin a character, so both bytes share one U+FFFD; A0 cannot follow ED, so ED
// A0 80 gives three. "A" sits in its own literal because \x80A would read as one escape.
const Malformed kCases[] = {
    {"truncated two-byte lead at the end", "a\xC3", U"a\uFFFD"},
    {"truncated three-byte prefix then ASCII",
     "\xE1\x80"
     "A",
     U"\uFFFDA"},
    {"truncated four-byte prefix",
     "\xF0\x9F\x98"
     "x",
     U"\uFFFDx"},
    {"overlong two-byte form", "\xC0\x80", U"\uFFFD\uFFFD"},
    {"overlong three-byte form", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lone continuation bytes", "\x80\xBF", U"\uFFFD\uFFFD"},
    {"invalid lead bytes", "\xF5\xFF", U"\uFFFD\uFFFD"},
    {"valid text around a break",
     "\xE4\xB8\xAD\xE6\x96"
     "\xE6\x96\x87",
     U"\u4E2D\uFFFD\u6587"},
    {"four-byte character", "\xF0\x9F\x98\x80", U"\U0001F600"},
};

TEST(Utf8Decoding, MalformedBytesBecomeOneReplacementPerMaximalSubpartEverywhere) {
  for (const Malformed& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::DecodeUtf8(c.bytes), c.decoded);
    // The archives' sanitised string holds the same characters.
    std::string expected;
    for (char32_t cp : c.decoded) engine::utf::AppendCodePoint(expected, cp);
    EXPECT_EQ(engine::utf::Sanitize(c.bytes), expected);
    // Holds only while no row contains a correctly encoded U+FFFD, which is valid input.
    EXPECT_EQ(engine::utf::IsValidUtf8(c.bytes), c.decoded.find(U'\uFFFD') == std::u32string::npos);
  }
}

}  // namespace
