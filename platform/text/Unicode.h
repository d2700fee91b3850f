#pragma once
// The character rules the text layer shares with its users: UTF-8 decoding that never fails
// (a byte that does not start a well-formed sequence becomes U+FFFD and decoding moves on by one
// byte), the white-space predicate that decides which characters draw no quad, and the break
// rules of line wrapping.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it. Overlong forms, surrogates, values
// above U+10FFFF and truncated sequences give U+FFFD for their first byte only.
inline char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  auto cont = [&](std::size_t i) -> int {
    if (i >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  char32_t cp = 0;
  std::size_t len = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const int c = cont(pos + i);
    if (c < 0) {
      ++pos;
      return kReplacementCharacter;
    }
    cp = (cp << 6) | static_cast<char32_t>(c);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacementCharacter;
  }
  pos += len;
  return cp;
}

// The text with every malformed byte replaced by U+FFFD.
std::u32string DecodeUtf8(std::string_view s);

// UTF-16 code units of a code point (2 outside the Basic Multilingual Plane).
constexpr int Utf16Length(char32_t cp) {
  return cp >= 0x10000 ? 2 : 1;
}

// Unicode White_Space: these draw no quad.
constexpr bool IsWhiteSpace(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Scripts written without spaces, where a line may break between any two characters.
constexpr bool IsBreakAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) ||  // CJK radicals, kana, bopomofo, ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
         (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);  // ideograph extensions
}

bool InNoBreakBeforeTable(char32_t c);
bool InNoBreakAfterTable(char32_t c);

// Closing punctuation that must not start a line.
inline bool IsNoBreakBefore(char32_t c) {
  if (c < 0x21 || (c >= 0x3100 && c < 0xFE50) || c > 0xFF65) return false;  // ideographs
  return InNoBreakBeforeTable(c);
}
// Opening punctuation that must not end a line.
inline bool IsNoBreakAfter(char32_t c) {
  if (c < 0x28 || (c >= 0x3020 && c < 0xFF08) || c > 0xFF62) return false;
  return InNoBreakAfterTable(c);
}

}  // namespace text
