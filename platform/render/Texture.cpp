/*
 * Keeps GL textures in step with CPU-side state, lazily, at the moment something prepares them for
 * use. Texture2D holds pixels and a version counter; Prepare uploads when the counter differs from
 * the version last uploaded. RenderTexture holds only a size and a depth flag, and Prepare
 * rebuilds its texture and framebuffer when the size or device changes. Both remember their device
 * weakly, and both Prepare methods issue GL calls, so that device's context must be current.
 */
#include "platform/render/Texture.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "platform/assets/Texture2D.h"
#include "platform/engine/Console.h"
#include "platform/render/GlDevice.h"

namespace render {

int BytesPerPixel(TextureFormat format) {
  return format == TextureFormat::Alpha8 ? 1 : 4;
}

// Works on whatever is bound to GL_TEXTURE_2D, so the caller binds first. GL keeps these
// parameters per texture object, which is why ReleaseGpu clears samplingKnown_: a new object
// starts from GL's defaults, whose minifying filter expects mipmaps that are not made here.
void Texture::ApplySampling() {
  if (samplingKnown_ && appliedFilter_ == filterMode && appliedWrap_ == wrapMode) return;
  const GLint filter = filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
  const GLint wrap = wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  appliedFilter_ = filterMode;
  appliedWrap_ = wrapMode;
  samplingKnown_ = true;
}

// ---- Texture2D ----

Texture2D::Texture2D(int width, int height, TextureFormat format) : format_(format) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  // Widening to size_t before multiplying keeps large sizes from overflowing int. A 2x3 RGBA8
  // texture gets 24 zero bytes.
  pixels_.assign(static_cast<size_t>(width_) * height_ * BytesPerPixel(format), 0);
}

Texture2D::~Texture2D() {
  ReleaseGpu();
}

void Texture2D::ReleaseGpu() {
  // If the device is already gone, the texture name is simply forgotten and no GL call is made.
  if (auto dev = gpu_.device.lock()) dev->DeleteTexture(gpu_.texture);
  gpu_ = Gpu{};
  samplingKnown_ = false;
}

engine::Result<std::shared_ptr<Texture2D>> Texture2D::FromPng(std::span<const uint8_t> bytes) {
  auto decoded = assets::Texture2D::DecodePng(bytes);
  if (!decoded) return engine::Fail(decoded.error());
  return FromAsset(*decoded.value());
}

std::shared_ptr<Texture2D> Texture2D::FromAsset(const assets::Texture2D& decoded) {
  auto t = std::make_shared<Texture2D>(0, 0);
  t->SetPixels(decoded.pixels(), decoded.width(), decoded.height(), TextureFormat::RGBA8);
  t->Apply();
  return t;
}

bool Texture2D::SetPixels(std::span<const uint8_t> data, int width, int height,
                          TextureFormat format) {
  // SIZE_MAX stands for a negative dimension. A 2x2 image needs 16 bytes as RGBA8 and 4 as Alpha8;
  // 0x0 with no data is accepted.
  const size_t expected = width >= 0 && height >= 0
                              ? static_cast<size_t>(width) * height * BytesPerPixel(format)
                              : SIZE_MAX;
  if (expected == SIZE_MAX || data.size() != expected) {
    engine::Console::Error("Texture2D '" + name_ + "': " + std::to_string(data.size()) +
                           " bytes given for " + std::to_string(width) + "x" +
                           std::to_string(height) + " pixels; pixels unchanged");
    return false;
  }
  // The version is not bumped here, so a texture already uploaded keeps its old image until Apply.
  pixels_.assign(data.begin(), data.end());
  width_ = width;
  height_ = height;
  format_ = format;
  return true;
}

bool Texture2D::UpdateFrom(std::span<const uint8_t> data, int width, int height,
                           TextureFormat format, uint64_t sourceVersion) {
  // hasSource_ lets the first call through even when the producer's version is 0. The test is for
  // equality, so a lower version is also taken as new.
  if (hasSource_ && sourceVersion == sourceVersion_) return false;
  if (!SetPixels(data, width, height, format)) return false;
  // Recorded only after SetPixels succeeds, so rejected data is tried again on the next call with
  // the same version.
  hasSource_ = true;
  sourceVersion_ = sourceVersion;
  Apply();
  return true;
}

void Texture2D::SetPixel(int x, int row, engine::Color32 c) {
  if (x < 0 || row < 0 || x >= width_ || row >= height_) return;
  // At width 4, pixel (1, 2) has index 9: byte 9 in Alpha8, bytes 36 to 39 in RGBA8.
  const size_t i = static_cast<size_t>(row) * width_ + x;
  if (format_ == TextureFormat::Alpha8) {
    pixels_[i] = c.a;
    return;
  }
  uint8_t* p = &pixels_[i * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

engine::Color32 Texture2D::GetPixel(int x, int row) const {
  if (x < 0 || row < 0 || x >= width_ || row >= height_) return {0, 0, 0, 0};
  const size_t i = static_cast<size_t>(row) * width_ + x;
  if (format_ == TextureFormat::Alpha8) return {255, 255, 255, pixels_[i]};
  const uint8_t* p = &pixels_[i * 4];
  return {p[0], p[1], p[2], p[3]};
}

uint32_t Texture2D::Prepare(const std::shared_ptr<GlDevice>& device) {
  // An empty texture has nothing to upload, and no GL call is made for it.
  if (width_ == 0 || height_ == 0) return 0;
  // A name from another device means nothing on this one. ReleaseGpu also resets the uploaded
  // version to 0, which forces a full upload below.
  if (gpu_.device.lock() != device) {
    ReleaseGpu();
    gpu_.device = device;
  }
  if (!gpu_.texture) glGenTextures(1, &gpu_.texture);
  glBindTexture(GL_TEXTURE_2D, gpu_.texture);
  // version_ starts at 1 and the uploaded version at 0, so the first use uploads even if Apply was
  // never called.
  if (gpu_.version != version_) {
    // GL's first row is the bottom one: hand the rows over bottom first.
    const size_t rowBytes = static_cast<size_t>(width_) * BytesPerPixel(format_);
    // The staging buffer belongs to the device and only grows here, so it may be longer than this
    // image with old bytes at its end; GL reads just the rows the size calls for.
    std::vector<uint8_t>& flipped = device->staging();
    if (flipped.size() < pixels_.size()) flipped.resize(pixels_.size());
    // With height 3, row 2 is written first, then 1, then 0.
    for (int r = 0; r < height_; ++r)
      std::memcpy(&flipped[static_cast<size_t>(r) * rowBytes],
                  &pixels_[static_cast<size_t>(height_ - 1 - r) * rowBytes], rowBytes);
    const bool alpha = format_ == TextureFormat::Alpha8;
    const GLenum fmt = alpha ? GL_RED : GL_RGBA;
    // Same size and format: overwrite the existing storage instead of allocating it again.
    if (gpu_.width == width_ && gpu_.height == height_ && gpu_.format == format_ &&
        gpu_.version != 0) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, fmt, GL_UNSIGNED_BYTE,
                      flipped.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, width_, height_, 0, fmt,
                   GL_UNSIGNED_BYTE, flipped.data());
      // Alpha8 is stored in the red channel and read back as (1, 1, 1, red), so a byte of 128
      // samples as alpha of about 0.5. The plain order is set for RGBA8 too, because the same GL
      // texture may have held Alpha8 before.
      const GLint swizzle[4] = {alpha ? GL_ONE : GL_RED, alpha ? GL_ONE : GL_GREEN,
                                alpha ? GL_ONE : GL_BLUE, alpha ? GL_RED : GL_ALPHA};
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
      gpu_.width = width_;
      gpu_.height = height_;
      gpu_.format = format_;
    }
    gpu_.version = version_;
  }
  ApplySampling();
  return gpu_.texture;
}

// ---- RenderTexture ----

RenderTexture::RenderTexture(int width, int height, bool depth) : depth_(depth) {
  // Sizes are raised to at least 1, so there is always something to allocate.
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
}

RenderTexture::~RenderTexture() {
  ReleaseGpu();
}

void RenderTexture::ReleaseGpu() {
  if (auto dev = gpu_.device.lock()) {
    dev->DeleteFramebuffer(gpu_.fbo, gpu_.depth);
    dev->DeleteTexture(gpu_.texture);
  }
  gpu_ = Gpu{};
  samplingKnown_ = false;
}

// Makes no GL call; Prepare notices the size mismatch and rebuilds.
void RenderTexture::Resize(int width, int height) {
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
}

uint32_t RenderTexture::Prepare(const std::shared_ptr<GlDevice>& device) {
  if (gpu_.device.lock() != device || gpu_.width != width_ || gpu_.height != height_) {
    ReleaseGpu();
    gpu_.device = device;
  }
  if (!gpu_.texture) {
    glGenTextures(1, &gpu_.texture);
    glBindTexture(GL_TEXTURE_2D, gpu_.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    ApplySampling();
    // Creation can happen while another framebuffer is the draw target, so the binding is saved
    // here and restored once the new one is checked.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &gpu_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, gpu_.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu_.texture, 0);
    if (depth_) {
      glGenRenderbuffers(1, &gpu_.depth);
      glBindRenderbuffer(GL_RENDERBUFFER, gpu_.depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu_.depth);
    }
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gpu_.width = width_;
    gpu_.height = height_;
    if (!complete) {
      engine::Console::Error("RenderTexture '" + name_ + "': framebuffer incomplete");
      // Clears the framebuffer name as well, so framebuffer() returns 0 and the next Prepare
      // starts over.
      ReleaseGpu();
      return 0;
    }
    return gpu_.texture;
  }
  glBindTexture(GL_TEXTURE_2D, gpu_.texture);
  ApplySampling();
  return gpu_.texture;
}

}  // namespace render
