#pragma once
// Textures a material samples: Texture2D (CPU pixels uploaded on Apply, lazily at draw) and
// RenderTexture (a framebuffer a camera draws into, sampled like any texture).
//
// Orientation: CPU pixel rows run top to bottom (row 0 is the top row, as in a PNG), and uv
// (0, 0) is the bottom-left corner, so texel (x, row) has its centre at
// u = (x + 0.5) / width, v = 1 - (row + 0.5) / height.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Result.h"

namespace assets {
class Texture2D;
}

namespace render {

class GlDevice;

enum class TextureFormat {
  RGBA8,   // 4 bytes per pixel
  Alpha8,  // 1 byte per pixel; samples as (1, 1, 1, a), e.g. a glyph coverage atlas
};
enum class FilterMode { Point, Bilinear };
enum class WrapMode { Clamp, Repeat };

int BytesPerPixel(TextureFormat format);

class Texture {
 public:
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int width() const { return width_; }
  int height() const { return height_; }
  FilterMode filterMode = FilterMode::Bilinear;
  WrapMode wrapMode = WrapMode::Clamp;

  // The GL texture, created or updated as needed on `device` (current); 0 if it has none.
  virtual uint32_t Prepare(const std::shared_ptr<GlDevice>& device) = 0;

 protected:
  Texture() = default;
  void ApplySampling();  // on the bound texture, when the settings changed

  std::string name_;
  int width_ = 0;
  int height_ = 0;
  FilterMode appliedFilter_ = FilterMode::Bilinear;
  WrapMode appliedWrap_ = WrapMode::Clamp;
  bool samplingKnown_ = false;
};

class Texture2D : public Texture {
 public:
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA8);
  ~Texture2D() override;

  // Decodes through the asset layer's PNG reader; a failure on bad bytes.
  static engine::Result<std::shared_ptr<Texture2D>> FromPng(std::span<const uint8_t> bytes);
  static std::shared_ptr<Texture2D> FromAsset(const assets::Texture2D& decoded);

  TextureFormat format() const { return format_; }
  std::span<const uint8_t> pixels() const { return pixels_; }

  // Replaces every pixel (rows top to bottom, tightly packed, width * height * bpp bytes) and
  // may change the size and format. False with an error line, nothing changed, when the byte
  // count does not match.
  bool SetPixels(std::span<const uint8_t> data, int width, int height, TextureFormat format);
  bool SetPixels(std::span<const uint8_t> data) {
    return SetPixels(data, width_, height_, format_);
  }
  // For a producer that keeps its own pixels with a version counter (the glyph atlas): copies
  // them and applies only when `sourceVersion` differs from the one last taken. True when it
  // copied; false when nothing changed or the byte count does not match (error line).
  bool UpdateFrom(std::span<const uint8_t> data, int width, int height, TextureFormat format,
                  uint64_t sourceVersion);
  void SetPixel(int x, int row, engine::Color32 c);  // ignored out of range
  engine::Color32 GetPixel(int x, int row) const;    // Alpha8 reads as (255, 255, 255, a)
  // Makes the current pixels the ones drawn (uploaded at the next draw that samples it).
  void Apply() { ++version_; }
  // Bumped by every Apply.
  uint64_t version() const { return version_; }

  uint32_t Prepare(const std::shared_ptr<GlDevice>& device) override;

 private:
  void ReleaseGpu();

  TextureFormat format_;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 1;
  bool hasSource_ = false;
  uint64_t sourceVersion_ = 0;

  struct Gpu {
    std::weak_ptr<GlDevice> device;
    uint32_t texture = 0;
    uint64_t version = 0;
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::RGBA8;
  } gpu_;
};

class RenderTexture : public Texture {
 public:
  RenderTexture(int width, int height, bool depth = true);
  ~RenderTexture() override;

  bool hasDepth() const { return depth_; }
  // Takes effect at the next draw into or from it (contents are then undefined).
  void Resize(int width, int height);
  // Frees the GL texture and framebuffer; the next draw into or from it makes new ones (with
  // undefined contents). The size and settings stay.
  void Release() { ReleaseGpu(); }
  // True while it holds GL objects.
  bool created() const { return gpu_.texture != 0; }

  uint32_t Prepare(const std::shared_ptr<GlDevice>& device) override;
  // The framebuffer, after Prepare; 0 if it could not be made complete.
  uint32_t framebuffer() const { return gpu_.fbo; }

 private:
  void ReleaseGpu();

  bool depth_;
  struct Gpu {
    std::weak_ptr<GlDevice> device;
    uint32_t texture = 0, fbo = 0, depth = 0;
    int width = 0, height = 0;
  } gpu_;
};

}  // namespace render
