#pragma once
// Float texels an owner writes itself and a shader reads back exactly with texelFetch: RGBA32F
// rows of a fixed width, point-sampled, no mipmaps. Texel k lies at (k % width, k / width) in
// GL's coordinates (no row flip, unlike Texture2D). It grows by whole rows and never shrinks, so
// an owner that keeps writing about as many texels allocates nothing; a change uploads only the
// rows that hold the texels in use.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

namespace render {

class DataTexture : public Texture {
 public:
  explicit DataTexture(int width);
  ~DataTexture() override;

  // Room for at least `count` texels, keeping those written; texels() may move.
  void Reserve(int count);
  engine::Vector4* texels() { return texels_.data(); }
  int capacity() const { return static_cast<int>(texels_.size()); }
  // The first `count` texels (at most capacity()) are what draws from now on.
  void Apply(int count);
  uint64_t version() const { return version_; }

  uint32_t Prepare(const std::shared_ptr<GlDevice>& device) override;

 private:
  void ReleaseGpu();

  std::vector<engine::Vector4> texels_;
  int used_ = 0;
  uint64_t version_ = 1;

  struct Gpu {
    std::weak_ptr<GlDevice> device;
    uint32_t texture = 0;
    uint64_t version = 0;
    int height = 0;
  } gpu_;
};

}  // namespace render
