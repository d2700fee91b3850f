/*
 * Keeps an image as one packed array of RGBA bytes and turns it into PNG data with libpng's
 * simplified write API. Reset fixes the size that the other methods index by, and At and Set use
 * the same bounds test and byte offset. WritePng encodes completely in memory before it opens a
 * file, so an encoding failure touches nothing on disk.
 */
#include "platform/render/Image.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace render {

Image::Image(int width, int height, engine::Color32 fill) {
  Reset(width, height);
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = fill.r;
    pixels_[i + 1] = fill.g;
    pixels_[i + 2] = fill.b;
    pixels_[i + 3] = fill.a;
  }
}

void Image::Reset(int width, int height) {
  // Negative sizes become 0, so Reset(-3, 5) leaves a 0 x 5 image with no pixels.
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
}

engine::Color32 Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  // Four bytes per pixel and no row padding: (1, 2) in an image 4 wide starts at byte (2 * 4 + 1)
  // * 4 = 36.
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, engine::Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

PixelBounds Image::BoundsWhere(const std::function<bool(engine::Color32)>& match) const {
  PixelBounds b;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      if (!match(At(x, y))) continue;
      // The first match replaces the defaults; otherwise xMin would stay 0 for a lone match at x =
      // 5.
      if (b.count == 0) {
        b.xMin = b.xMax = x;
        b.yMin = b.yMax = y;
      }
      b.xMin = std::min(b.xMin, x);
      b.xMax = std::max(b.xMax, x);
      b.yMin = std::min(b.yMin, y);
      b.yMax = std::max(b.yMax, y);
      ++b.count;
    }
  return b;
}

engine::Result<std::vector<uint8_t>> Image::EncodePng() const {
  if (empty()) return engine::Fail("cannot encode an empty image");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size; the row stride of 0 means tightly packed
  // rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), 0, nullptr)) {
    std::string why = std::string("PNG encode failed: ") + image.message;
    png_image_free(&image);
    return engine::Fail(std::move(why));
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels_.data(), 0, nullptr)) {
    std::string why = std::string("PNG encode failed: ") + image.message;
    png_image_free(&image);
    return engine::Fail(std::move(why));
  }
  out.resize(size);
  png_image_free(&image);
  return out;
}

engine::Result<void> Image::WritePng(const std::string& path) const {
  auto encoded = EncodePng();
  if (!encoded) return engine::Fail(encoded.error());
  const std::vector<uint8_t>& bytes = encoded.value();
  const std::string tmp = path + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return engine::Fail("cannot open " + tmp + " for writing");
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may show only here. It runs even after a short
  // write, so the handle is released either way.
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(tmp, ec);
    return engine::Fail("cannot write " + tmp);
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return engine::Fail("cannot move " + tmp + " to " + path);
  }
  return {};
}

}  // namespace render
