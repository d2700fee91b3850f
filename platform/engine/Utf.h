#pragma once
// UTF-8 and UTF-32 little-endian codecs (the archives, the query unescaping). Decoding replaces
// every invalid sequence by U+FFFD, one per maximal subpart (C3 at the end gives one, C0 80 two, ED
// A0 80 three), so a decoded string is always valid UTF-8 and reads back the same after a round
// trip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::utf {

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
