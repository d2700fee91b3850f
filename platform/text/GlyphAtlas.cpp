/*
 * Packs glyph images onto shelves and stores their pixels. Allocate only reserves a rectangle;
 * Write or Copy must then fill it. For a repack, the caller fills a separate packer, passes it to
 * Reset, and copies the glyphs from the returned old pixels.
 */
#include "platform/text/GlyphAtlas.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace text {

GlyphAtlas::GlyphAtlas(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * height, 0),
      packer_(width, height) {}

bool ShelfPacker::Allocate(int w, int h, AtlasRect& out) {
  const int pw = w + kAtlasPadding;
  const int ph = h + kAtlasPadding;
  // Room for padding on both sides is required, which also ensures that a fresh shelf, starting at
  // x = 1, is wide enough.
  if (w < 0 || h < 0 || pw > width_ - kAtlasPadding || ph > height_ - kAtlasPadding) return false;
  // The lowest shelf that is tall enough and wastes the least height.
  Shelf* best = nullptr;
  for (auto& shelf : shelves_) {
    if (shelf.height < ph || shelf.x + pw > width_) continue;
    if (!best || shelf.height < best->height) best = &shelf;
  }
  // A shelf much taller than the glyph wastes rows; open a new one while there is room.
  if (best && best->height > ph * 2 && top_ + ph <= height_) best = nullptr;
  if (!best) {
    if (top_ + ph > height_) return false;
    shelves_.push_back(Shelf{top_, ph, kAtlasPadding});
    top_ += ph;
    best = &shelves_.back();
  }
  // In an empty atlas, a 10x12 image reserves 11x13 and lands at x 1, y 1; the next one on that
  // shelf starts at x 12.
  out = AtlasRect{best->x, best->y + kAtlasPadding, w, h};
  best->x += pw;
  return true;
}

void GlyphAtlas::Write(const AtlasRect& rect, const uint8_t* topRow, int pitch) {
  for (int r = 0; r < rect.height; ++r) {
    // Flips the image: source row 0, the top, goes to the rectangle's highest row.
    const int row = rect.y + rect.height - 1 - r;
    std::memcpy(&pixels_[static_cast<size_t>(row) * width_ + rect.x],
                topRow + static_cast<std::ptrdiff_t>(r) * pitch, static_cast<size_t>(rect.width));
  }
  ++version_;
}

std::vector<uint8_t> GlyphAtlas::Reset(ShelfPacker packer) {
  width_ = packer.width();
  height_ = packer.height();
  std::vector<uint8_t> old =
      std::exchange(pixels_, std::vector<uint8_t>(static_cast<size_t>(width_) * height_, 0));
  packer_ = std::move(packer);
  ++version_;
  ++layoutVersion_;
  return old;
}

void GlyphAtlas::Copy(const std::vector<uint8_t>& from, int fromWidth, const AtlasRect& src,
                      const AtlasRect& dst) {
  // Both stores run bottom to top, so rows are copied without a flip.
  for (int r = 0; r < src.height; ++r) {
    std::memcpy(&pixels_[static_cast<size_t>(dst.y + r) * width_ + dst.x],
                &from[static_cast<size_t>(src.y + r) * fromWidth + src.x],
                static_cast<size_t>(src.width));
  }
  ++version_;
}

}  // namespace text
