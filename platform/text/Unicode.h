#pragma once
// The character rules the text layer shares with its users: UTF-8 decoding that never fails (the
// tree's one codec, platform/engine/Utf.h), the white-space predicate that decides which
// characters draw no quad, and the break rules of line wrapping.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Utf.h"

namespace text {

constexpr char32_t kReplacementCharacter = engine::utf::kReplacement;

// Decodes the code point at `pos` and advances `pos` past it, with the tree's one policy for
// malformed bytes (engine/Utf.h): one U+FFFD per maximal invalid subpart.
inline char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
  return engine::utf::DecodeNext(s, pos);
}

// The text with every maximal invalid subpart replaced by U+FFFD.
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
