#pragma once
// Rich-text tags: <color=#rrggbb>, <color=#rrggbbaa>, <color=name>, <size=n>, <b>, <i> and their
// closing forms. Anything else that starts with '<' is plain text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine/Math.h"

namespace text {

struct RichTag {
  enum class Kind : uint8_t { Color, Size, Bold, Italic };
  Kind kind = Kind::Color;
  bool closing = false;
  engine::Color32 color;  // Color
  int size = 0;           // Size, in text units (1..9999)
};

// Reads a tag at text[pos] (which is '<'). Returns its length, or 0 when it is not a tag.
std::size_t ParseRichTag(std::string_view text, std::size_t pos, RichTag& tag);

// A colour by name ("red", "orange", …; ASCII case ignored); false for an unknown name.
bool ColorByName(std::string_view name, engine::Color32& out);

}  // namespace text
