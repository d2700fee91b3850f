#pragma once
// A CPU image in RGBA8, row 0 at the top: what a frame capture reads back, and what tests and
// the demo write as PNG.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Result.h"

namespace render {

// Inclusive pixel bounds of the pixels that matched; empty when none did.
struct PixelBounds {
  int xMin = 0, yMin = 0, xMax = -1, yMax = -1;  // y counted from the top row
  int count = 0;
  bool empty() const { return count == 0; }
  int width() const { return empty() ? 0 : xMax - xMin + 1; }
  int height() const { return empty() ? 0 : yMax - yMin + 1; }
};

class Image {
 public:
  Image() = default;
  Image(int width, int height, engine::Color32 fill = {0, 0, 0, 0});

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::span<uint8_t> pixels() { return pixels_; }
  std::span<const uint8_t> pixels() const { return pixels_; }

  // Resizes to width x height (contents unspecified); capacity is kept for reuse.
  void Reset(int width, int height);
  // (x, y) with y counted from the top; out-of-range reads give transparent black.
  engine::Color32 At(int x, int y) const;
  void Set(int x, int y, engine::Color32 c);  // ignored out of range

  // Bounds of every pixel for which `match` is true.
  PixelBounds BoundsWhere(const std::function<bool(engine::Color32)>& match) const;

  // PNG bytes (8-bit RGBA).
  engine::Result<std::vector<uint8_t>> EncodePng() const;
  // Writes a PNG through a temporary file and a rename, so a failed write leaves no partial
  // file at `path`.
  engine::Result<void> WritePng(const std::string& path) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace render
