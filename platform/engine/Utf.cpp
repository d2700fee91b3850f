/*
 * Converts between UTF-8 and little-endian UTF-32, and validates UTF-8. SequenceLength judges each
 * sequence: it yields the length and code point of a good one, or 0 with the number of bytes to
 * skip in subpart. The converters put kReplacement in place of bad input and carry on, while the
 * validator stops at the first fault.
 */
#include "platform/engine/Utf.h"

#include <cstring>

namespace engine::utf {
using detail::SequenceLength;

// Does not check cp: callers must keep out surrogates and values above 0x10FFFF.
void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For example, 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string DecodeUtf8(const uint8_t* data, size_t size) {
  // Fast path: ASCII and valid text are copied as they are.
  size_t i = 0;
  while (i < size && data[i] < 0x80) ++i;
  if (i == size) return std::string(reinterpret_cast<const char*>(data), size);
  std::string out;
  out.reserve(size + 8);
  out.append(reinterpret_cast<const char*>(data), i);
  while (i < size) {
    size_t subpart = 0;
    uint32_t cp = 0;
    size_t n = SequenceLength(data + i, size - i, subpart, cp);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(data + i), n);
      i += n;
    } else {
      AppendCodePoint(out, kReplacement);
      // Progress depends on subpart being at least 1 here; with 0 the loop would never end.
      i += subpart;
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  auto d = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0, size = text.size();
  while (i < size) {
    // Plain ASCII runs go eight bytes at a time.
    if (i + 8 <= size) {
      uint64_t word;
      // Copying avoids a misaligned read. The mask tests the top bit of all eight bytes, so byte
      // order does not matter.
      std::memcpy(&word, d + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    // Reached for the last few bytes, or when a non-ASCII byte lies somewhere in the next eight.
    if (d[i] < 0x80) {
      ++i;
      continue;
    }
    size_t subpart = 0;
    uint32_t cp = 0;
    size_t n = SequenceLength(d + i, size - i, subpart, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Adds to out without clearing it, four bytes per code point whatever the host byte order: 0x20AC
// gives AC 20 00 00.
void AppendUtf32LE(std::string_view utf8, std::vector<uint8_t>& out) {
  auto d = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t i = 0, size = utf8.size();
  while (i < size) {
    size_t subpart = 0;
    uint32_t cp = 0;
    size_t n = SequenceLength(d + i, size - i, subpart, cp);
    if (n == 0) {
      cp = kReplacement;
      n = subpart;
    }
    i += n;
    out.push_back(static_cast<uint8_t>(cp));
    out.push_back(static_cast<uint8_t>(cp >> 8));
    out.push_back(static_cast<uint8_t>(cp >> 16));
    out.push_back(static_cast<uint8_t>(cp >> 24));
  }
}

// Reads 4 * unitCount bytes, one at a time, so data needs no alignment.
std::string DecodeUtf32LE(const uint8_t* data, size_t unitCount) {
  std::string out;
  for (size_t u = 0; u < unitCount; ++u) {
    const uint8_t* p = data + 4 * u;
    uint32_t cp =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    AppendCodePoint(out, cp);
  }
  return out;
}

}  // namespace engine::utf
