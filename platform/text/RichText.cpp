/*
 * Recognises single rich-text tags for colour, size, bold and italic, ignoring letter case.
 * ParseRichTag finds the closing bracket, then matches the body against each form and converts its
 * value through the colour helpers or a digit loop. It keeps no state and does not pair opening
 * with closing tags; that is left to the caller.
 */
#include "platform/text/RichText.h"

#include <algorithm>
#include <iterator>

namespace text {
namespace {

struct NamedColor {
  std::string_view name;
  uint32_t rgba;
};

// Sorted by name.
constexpr NamedColor kColors[] = {
    {"aqua", 0x00FFFFFF},      {"black", 0x000000FF},  {"blue", 0x0000FFFF},
    {"brown", 0xA52A2AFF},     {"cyan", 0x00FFFFFF},   {"darkblue", 0x0000A0FF},
    {"fuchsia", 0xFF00FFFF},   {"green", 0x008000FF},  {"grey", 0x808080FF},
    {"lightblue", 0xADD8E6FF}, {"lime", 0x00FF00FF},   {"magenta", 0xFF00FFFF},
    {"maroon", 0x800000FF},    {"navy", 0x000080FF},   {"olive", 0x808000FF},
    {"orange", 0xFFA500FF},    {"purple", 0x800080FF}, {"red", 0xFF0000FF},
    {"silver", 0xC0C0C0FF},    {"teal", 0x008080FF},   {"white", 0xFFFFFFFF},
    {"yellow", 0xFFFF00FF},
};

constexpr bool NamesSorted() {
  for (std::size_t i = 1; i < std::size(kColors); ++i) {
    if (!(kColors[i - 1].name < kColors[i].name)) return false;
  }
  return true;
}
// ColorByName uses a binary search, so an entry out of order could hide names; this stops the
// build instead.
static_assert(NamesSorted());

constexpr char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Six digits leave alpha at 255: "FF8000" gives 255, 128, 0, 255. On failure, out is unchanged.
bool ParseHexColor(std::string_view hex, engine::Color32& out) {
  if (hex.size() != 6 && hex.size() != 8) return false;
  uint8_t ch[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    ch[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
  }
  out = engine::Color32(ch[0], ch[1], ch[2], ch[3]);
  return true;
}

// Only body is lowered, so word must be given in lower case.
bool Is(std::string_view body, std::string_view word) {
  if (body.size() != word.size()) return false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (Lower(body[i]) != word[i]) return false;
  }
  return true;
}

bool StartsWith(std::string_view body, std::string_view word) {
  return body.size() >= word.size() && Is(body.substr(0, word.size()), word);
}

}  // namespace

bool ColorByName(std::string_view name, engine::Color32& out) {
  // Keeps the copy within the buffer below; the longest name in the table has 9 letters.
  if (name.size() > 16) return false;
  char lower[16];
  for (std::size_t i = 0; i < name.size(); ++i) lower[i] = Lower(name[i]);
  const std::string_view key(lower, name.size());
  auto it = std::lower_bound(std::begin(kColors), std::end(kColors), key,
                             [](const NamedColor& c, std::string_view k) { return c.name < k; });
  if (it == std::end(kColors) || it->name != key) return false;
  // The value holds red in the top byte and alpha in the lowest: orange, 0xFFA500FF, gives 255,
  // 165, 0, 255.
  out = engine::Color32(static_cast<uint8_t>(it->rgba >> 24), static_cast<uint8_t>(it->rgba >> 16),
                        static_cast<uint8_t>(it->rgba >> 8), static_cast<uint8_t>(it->rgba));
  return true;
}

// Returns the tag's length with both brackets, or 0 when the text is not a tag; "<b>" gives 3. The
// character at pos is taken to be '<' without a check, and pos must not exceed the text's length.
// Once a '>' is found, tag is overwritten even if the result is 0, so callers must go by the
// return value.
std::size_t ParseRichTag(std::string_view text, std::size_t pos, RichTag& tag) {
  // Tags are short; a '>' further away than this means the '<' is text.
  constexpr std::size_t kLongest = 24;
  const std::size_t found = text.substr(pos, kLongest + 1).find('>');
  if (found == std::string_view::npos) return 0;
  const std::size_t end = pos + found;
  std::string_view body = text.substr(pos + 1, end - pos - 1);
  const std::size_t length = end - pos + 1;
  tag = RichTag{};
  if (!body.empty() && body[0] == '/') {
    tag.closing = true;
    body.remove_prefix(1);
    // Closing tags carry no value, so the whole remaining body must match; "</color=red>" is not a
    // tag.
    if (Is(body, "color")) {
      tag.kind = RichTag::Kind::Color;
    } else if (Is(body, "size")) {
      tag.kind = RichTag::Kind::Size;
    } else if (Is(body, "b")) {
      tag.kind = RichTag::Kind::Bold;
    } else if (Is(body, "i")) {
      tag.kind = RichTag::Kind::Italic;
    } else {
      return 0;
    }
    return length;
  }
  if (Is(body, "b")) {
    tag.kind = RichTag::Kind::Bold;
    return length;
  }
  if (Is(body, "i")) {
    tag.kind = RichTag::Kind::Italic;
    return length;
  }
  if (StartsWith(body, "color=")) {
    const std::string_view value = body.substr(6);
    tag.kind = RichTag::Kind::Color;
    if (!value.empty() && value[0] == '#') {
      return ParseHexColor(value.substr(1), tag.color) ? length : 0;
    }
    return ColorByName(value, tag.color) ? length : 0;
  }
  if (StartsWith(body, "size=")) {
    const std::string_view value = body.substr(5);
    // Four digits at most keep n at 9999 or below, so the sum cannot overflow.
    if (value.empty() || value.size() > 4) return 0;
    int n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    // Rejects zero, however many digits spell it; leading zeros are otherwise accepted, so "024"
    // means 24.
    if (n <= 0) return 0;
    tag.kind = RichTag::Kind::Size;
    tag.size = n;
    return length;
  }
  return 0;
}

}  // namespace text
