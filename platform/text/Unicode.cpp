/*
 * Decodes whole UTF-8 strings to code points, and tells by binary search in two sorted constant
 * tables whether a line break is barred before or after a character.
 */
#include "platform/text/Unicode.h"

#include <algorithm>
#include <iterator>

namespace text {
namespace {

// Sorted, for binary search.
constexpr char32_t kNoBreakBefore[] = {
    U'!',   U')',   U',',   U'.',   U':',   U';',   U'?',   U']',   U'}',   0x00BB, 0x2019,
    0x201D, 0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015,
    0x3017, 0x3019, 0x301B, 0x301E, 0x301F, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063,
    0x3083, 0x3085, 0x3087, 0x308E, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE,
    0xFE50, 0xFE51, 0xFE52, 0xFE54, 0xFE55, 0xFE56, 0xFE57, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF60, 0xFF61, 0xFF63, 0xFF64, 0xFF65,
};

// Holds the opening partners of marks in the table above: U+301D is here, its closers U+301E and
// U+301F there.
constexpr char32_t kNoBreakAfter[] = {
    U'(',   U'[',   U'{',   0x00AB, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
    0x3014, 0x3016, 0x3018, 0x301A, 0x301D, 0xFF08, 0xFF3B, 0xFF5B, 0xFF5F, 0xFF62,
};

// Binary search can miss entries in an unsorted table, so a misplaced addition stops the build.
static_assert(std::is_sorted(std::begin(kNoBreakBefore), std::end(kNoBreakBefore)));
static_assert(std::is_sorted(std::begin(kNoBreakAfter), std::end(kNoBreakAfter)));

// Taking the array by reference keeps its length N, which std::end needs.
template <std::size_t N>
bool InTable(const char32_t (&table)[N], char32_t c) {
  return std::binary_search(std::begin(table), std::end(table), c);
}

}  // namespace

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  // Each code point uses at least one byte, so the byte count is enough room.
  out.reserve(s.size());
  // The two-argument overload advances this past what it read, which ends the loop.
  std::size_t pos = 0;
  while (pos < s.size()) out.push_back(DecodeUtf8(s, pos));
  return out;
}

bool InNoBreakBeforeTable(char32_t c) {
  return InTable(kNoBreakBefore, c);
}
bool InNoBreakAfterTable(char32_t c) {
  return InTable(kNoBreakAfter, c);
}

}  // namespace text
