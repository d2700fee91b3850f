#pragma once
// The CPU side of a font's glyph texture: 8-bit coverage pixels and a shelf packer.
//
// Pixel rows run bottom to top: row 0 is at v = 0, the order in which a texture upload takes the
// rows, so a renderer copies `pixels()` as they are. `version()` grows at every pixel change and
// `layoutVersion()` at every repack (a size change or a move of placed glyphs), which is when
// texture coordinates handed out before become stale.

#include <cstdint>
#include <vector>

namespace text {

// Space left free around each glyph so that filtering never reads a neighbour.
inline constexpr int kAtlasPadding = 1;

struct AtlasRect {
  int x = 0, y = 0, width = 0, height = 0;  // y: the bottom row
};

// Rows of glyphs ("shelves") stacked upward; a glyph goes on the tightest shelf with room.
class ShelfPacker {
 public:
  ShelfPacker(int width, int height) : width_(width), height_(height) {}
  int width() const { return width_; }
  int height() const { return height_; }
  // Finds room for a w × h image plus padding; false when there is none.
  bool Allocate(int w, int h, AtlasRect& out);

 private:
  struct Shelf {
    int y, height, x;
  };
  int width_, height_;
  std::vector<Shelf> shelves_;
  int top_ = 0;  // first row above the last shelf
};

class GlyphAtlas {
 public:
  GlyphAtlas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  uint64_t version() const { return version_; }
  uint64_t layoutVersion() const { return layoutVersion_; }

  // Finds room for a w × h image (padding is added here); false when the atlas is full.
  bool Allocate(int w, int h, AtlasRect& out) { return packer_.Allocate(w, h, out); }

  // Copies a top-down coverage image (`pitch` bytes a row) into a rectangle from Allocate.
  void Write(const AtlasRect& rect, const uint8_t* topRow, int pitch);

  // Empties the atlas at the packer's size, taking over the places it has handed out; the
  // caller moves glyphs to them with Copy. Returns the old pixels to copy from.
  std::vector<uint8_t> Reset(ShelfPacker packer);

  // Copies a rectangle of `from` (an old pixel store `fromWidth` wide) to `to` in this atlas.
  void Copy(const std::vector<uint8_t>& from, int fromWidth, const AtlasRect& src,
            const AtlasRect& dst);

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  ShelfPacker packer_;
  uint64_t version_ = 1;
  uint64_t layoutVersion_ = 1;
};

}  // namespace text
