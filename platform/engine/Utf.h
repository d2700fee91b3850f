#pragma once
// The one UTF-8 codec of the tree (archives, query unescaping, text layout, mark-up), and UTF-32
// little-endian. Decoding replaces every invalid sequence by U+FFFD, one per maximal subpart: the
// longest prefix of a well-formed sequence, else one byte (C3 at the end gives one, E1 80 'A' one
// and the 'A', C0 80 two, ED A0 80 three). A decoded string is always valid UTF-8 and reads back
// the same after a round trip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::utf {

constexpr char32_t kReplacement = 0xFFFD;

namespace detail {
// Length of the well-formed sequence at d[0..size) with its code point, or 0 with `subpart` set
// to the length of its maximal invalid subpart (at least 1).
inline size_t SequenceLength(const uint8_t* d, size_t size, size_t& subpart, uint32_t& cp) {
  const uint8_t b0 = d[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    subpart = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < need && i < size; ++i) {
    const uint8_t b = d[i];
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (i == need) return need;
  subpart = i;
  return 0;
}
}  // namespace detail

// The code point at `pos` (U+FFFD for a maximal invalid subpart), advancing `pos` past it.
inline char32_t DecodeNext(std::string_view s, size_t& pos) {
  const auto* d = reinterpret_cast<const uint8_t*>(s.data()) + pos;
  if (d[0] < 0x80) {
    ++pos;
    return d[0];
  }
  size_t subpart = 0;
  uint32_t cp = 0;
  const size_t n = detail::SequenceLength(d, s.size() - pos, subpart, cp);
  pos += n > 0 ? n : subpart;
  return n > 0 ? cp : kReplacement;
}

// Valid UTF-8 of the bytes, with U+FFFD for invalid sequences.
std::string DecodeUtf8(const uint8_t* data, size_t size);
inline std::string Sanitize(std::string_view text) {
  return DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
bool IsValidUtf8(std::string_view text);

// Appends the UTF-32LE units of (sanitised) UTF-8 text.
void AppendUtf32LE(std::string_view utf8, std::vector<uint8_t>& out);
// UTF-8 of UTF-32LE units; units above U+10FFFF or in D800..DFFF become U+FFFD.
std::string DecodeUtf32LE(const uint8_t* data, size_t unitCount);

void AppendCodePoint(std::string& out, uint32_t cp);

}  // namespace engine::utf
