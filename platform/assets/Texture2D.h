#pragma once
// CPU-side texture decoded from PNG: RGBA8, row 0 is the top row. The renderer uploads it lazily.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/AssetTypes.h"

namespace assets {

class Texture2D : public Asset {
 public:
  Texture2D(int32_t width, int32_t height, std::vector<uint8_t> rgba)
      : width_(width), height_(height), pixels_(std::move(rgba)) {}

  static bool AcceptsKind(AssetKind k) { return k == AssetKind::Texture; }
  AssetKind Kind() const override { return AssetKind::Texture; }
  uint64_t ByteSize() const override { return pixels_.size(); }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }  // width * height * 4 bytes

  // Default cap on the decoded bytes of one texture (a 4096 x 4096 RGBA image).
  static constexpr uint64_t kDefaultMaxBytes = uint64_t{64} << 20;

  // A failure when the bytes are not a PNG image, or when its decoded RGBA pixels would take more
  // than `maxBytes` (refused from the header, before anything is allocated: a few KB of
  // compressed data can declare gigabytes of pixels).
  static engine::Result<std::shared_ptr<Texture2D>> DecodePng(std::span<const uint8_t> bytes,
                                                              uint64_t maxBytes = kDefaultMaxBytes);

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace assets
