/*
 * Keeps float texels in memory and brings their GL copy up to date when a draw prepares the
 * texture. Apply raises a version number, and Prepare uploads only when that differs from the
 * version last sent.
 */
#include "platform/render/DataTexture.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/render/GlDevice.h"

namespace render {

static_assert(sizeof(engine::Vector4) == 4 * sizeof(float), "texels are tightly packed RGBA32F");

DataTexture::DataTexture(int width) {
  width_ = std::max(width, 1);
  // Float textures are not filterable: anything but nearest would leave the texture incomplete.
  filterMode = FilterMode::Point;
}

DataTexture::~DataTexture() {
  ReleaseGpu();
}

// Names are deleted only while their device lives. The sampling state is forgotten too, because
// the next texture starts with GL's defaults.
void DataTexture::ReleaseGpu() {
  if (auto dev = gpu_.device.lock()) dev->DeleteTexture(gpu_.texture);
  gpu_ = Gpu{};
  samplingKnown_ = false;
}

void DataTexture::Reserve(int count) {
  if (count <= capacity()) return;
  // Rounds up to whole rows: with width 4, 9 texels need 3 rows, a capacity of 12.
  const int rows = (count + width_ - 1) / width_;
  height_ = rows;
  texels_.resize(static_cast<size_t>(rows) * static_cast<size_t>(width_));
}

void DataTexture::Apply(int count) {
  used_ = std::clamp(count, 0, capacity());
  // Raised even for an unchanged count, since the texels themselves may have been rewritten.
  ++version_;
}

uint32_t DataTexture::Prepare(const std::shared_ptr<GlDevice>& device) {
  if (height_ == 0) return 0;
  if (gpu_.device.lock() != device) {
    ReleaseGpu();
    gpu_.device = device;
  }
  if (!gpu_.texture) glGenTextures(1, &gpu_.texture);
  glBindTexture(GL_TEXTURE_2D, gpu_.texture);
  if (gpu_.version != version_) {
    if (gpu_.height != height_) {
      // Every texel on a new size, so rows past the used ones read as written, not undefined.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width_, height_, 0, GL_RGBA, GL_FLOAT,
                   texels_.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      gpu_.height = height_;
    } else if (used_ > 0) {
      const int rows = (used_ + width_ - 1) / width_;
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, rows, GL_RGBA, GL_FLOAT, texels_.data());
    }
    gpu_.version = version_;
  }
  ApplySampling();
  return gpu_.texture;
}

}  // namespace render
