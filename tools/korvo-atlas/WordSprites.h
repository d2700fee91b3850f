#pragma once
// Word sprites: a short text drawn from a font into an RGBA image, coloured, with an optional
// one-pixel outline, cropped to its ink. The atlas packer adds these to the sprites of a folder
// (the floating numbers' head words), so the words need no hand-drawn PNGs.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/Texture2D.h"
#include "platform/text/Font.h"

namespace korvo::atlas {

struct WordSpec {
  std::string name;  // the sprite name
  std::string text;  // UTF-8, drawn on one line
  int size = 16;     // font pixel size
  std::array<uint8_t, 3> colour{255, 255, 255};
  std::optional<std::array<uint8_t, 3>> outline = std::array<uint8_t, 3>{20, 20, 20};
};

// Smallest and largest word size in pixels.
inline constexpr int kMinWordSize = 6;
inline constexpr int kMaxWordSize = 128;

// The word's image, rows from the top; null with `error` set when the text is empty, the size
// is out of range or the font has no glyph for one of its characters.
std::shared_ptr<assets::Texture2D> RenderWord(text::Font& font, const WordSpec& word,
                                              std::string& error);

}  // namespace korvo::atlas
