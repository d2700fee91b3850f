/*
 * Turns one word into an RGBA texture in two stages. RenderWord checks the spec, then looks up
 * each glyph in the font, advancing a pen and growing the ink box, because the image size is
 * unknown until the last glyph is measured. It then copies glyph coverage out of the font's atlas
 * into a one-byte-per-pixel buffer and computes colour and alpha from that buffer alone. A failed
 * check sets `error` and returns null before any image is allocated.
 */
#include "tools/korvo-atlas/WordSprites.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/text/Unicode.h"

namespace korvo::atlas {

namespace {

// A glyph with ink, kept until the final ink box is known and its place in the image can be
// computed.
struct Placed {
  int index;  // the glyph in the font
  int pen;    // pen position of the character, pixels
};

// The fill colour over the outline's, as straight colour: the fill covers `fillAlpha` of the
// pixel and the outline the rest of `outAlpha`.
uint8_t Blend(int fill, int under, int fillAlpha, int outAlpha) {
  if (outAlpha == 0) return 0;
  // Half the divisor is added to round to nearest. With fill 255 over 20, fillAlpha 128 and
  // outAlpha 255 the sum is 35307, giving 138, where plain division would give 137. The caller
  // keeps fillAlpha at or below outAlpha, so the outline's share is not negative.
  const int v = (fill * fillAlpha + under * (outAlpha - fillAlpha) + outAlpha / 2) / outAlpha;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

std::shared_ptr<assets::Texture2D> RenderWord(text::Font& font, const WordSpec& word,
                                              std::string& error) {
  if (word.text.empty()) {
    error = "word " + word.name + " has no text";
    return nullptr;
  }
  if (word.size < kMinWordSize || word.size > kMaxWordSize) {
    error = "word " + word.name + ": size " + std::to_string(word.size) + " is not within " +
            std::to_string(kMinWordSize) + ".." + std::to_string(kMaxWordSize);
    return nullptr;
  }
  const std::u32string chars = text::DecodeUtf8(word.text);
  for (char32_t ch : chars) {
    if (!font.HasCharacter(ch)) {
      error = "word " + word.name + ": the font has no glyph for U+" + [ch] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(ch));
        return std::string(hex);
      }();
      return nullptr;
    }
  }

  // Lay the characters out on one baseline and find the ink box (y up from the baseline).
  text::Font::RequestScope scope(font);
  std::vector<Placed> placed;
  int pen = 0, minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
  for (char32_t ch : chars) {
    const int index = font.Find(text::Font::Key(ch, word.size, text::FontStyle::Normal), true);
    if (index < 0) {
      error = "word " + word.name + ": the font cannot draw it";
      return nullptr;
    }
    const text::Font::Glyph& g = font.glyph(index);
    // A glyph with no ink, such as a space, moves the pen but neither widens the box nor needs a
    // place in the atlas, so spaces at either end are cropped away.
    if (g.maxX > g.minX && g.maxY > g.minY) {
      if (!g.placed) {
        error = "word " + word.name + ": its glyphs do not fit the font's atlas";
        return nullptr;
      }
      minX = std::min(minX, pen + g.minX);
      maxX = std::max(maxX, pen + g.maxX);
      minY = std::min(minY, static_cast<int>(g.minY));
      maxY = std::max(maxY, static_cast<int>(g.maxY));
      placed.push_back({index, pen});
    }
    pen += g.advance;
  }
  if (placed.empty()) {
    error = "word " + word.name + " draws nothing";
    return nullptr;
  }

  const int margin = word.outline ? 1 : 0;
  const int w = maxX - minX + 2 * margin, h = maxY - minY + 2 * margin;
  // Coverage, rows from the top; overlapping glyphs keep the stronger ink.
  std::vector<uint8_t> ink(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  const text::GlyphAtlas& atlas = font.atlas();
  for (const Placed& p : placed) {
    const text::Font::Glyph& g = font.glyph(p.index);
    const int gw = g.maxX - g.minX, gh = g.maxY - g.minY;
    // Shifts the glyph from pen and baseline coordinates into the image. With the word's maxY 14,
    // the glyph's maxY 12 and an outline, its top row is 14 - 12 + 1 = 3.
    const int left = p.pen + g.minX - minX + margin, top = maxY - g.maxY + margin;
    for (int r = 0; r < gh; ++r) {
      // Atlas rows run bottom to top: the glyph's top row is its rectangle's last.
      const size_t row =
          static_cast<size_t>(g.rect.y + gh - 1 - r) * static_cast<size_t>(atlas.width());
      for (int c = 0; c < gw; ++c) {
        uint8_t& dst = ink[static_cast<size_t>(top + r) * static_cast<size_t>(w) +
                           static_cast<size_t>(left + c)];
        dst = std::max(dst, atlas.pixels()[row + static_cast<size_t>(g.rect.x + c)]);
      }
    }
  }

  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int fill =
          ink[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      // With an outline, alpha is the strongest ink in the 3x3 block around the pixel, so an empty
      // pixel beside ink 200 gets alpha 200 in pure outline colour. Without one it stays equal to
      // fill.
      int around = fill;
      if (word.outline) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < w && ny < h)
              around = std::max<int>(
                  around,
                  ink[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)]);
          }
      }
      uint8_t* px =
          &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      const auto& under = word.outline ? *word.outline : word.colour;
      for (int i = 0; i < 3; ++i) px[i] = Blend(word.colour[i], under[i], fill, around);
      px[3] = static_cast<uint8_t>(around);
    }
  }
  return std::make_shared<assets::Texture2D>(w, h, std::move(rgba));
}

}  // namespace korvo::atlas
