#pragma once
// The GL side of the renderer: one OpenGL ES 3.0 context on the process's surfaceless EGL
// display, plus the few context-wide things every upload and draw shares. Internal to
// platform/render; no GL or EGL type leaks into the public headers.
//
// CPU objects (meshes, textures, shader variants) keep a weak_ptr to the device that holds
// their GL objects: while it lives they delete them through it, once it is gone the names died
// with the context.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Result.h"

namespace render {

class GlDevice {
 public:
  // A current context, or why there is none (one line, no trailing period).
  static engine::Result<std::shared_ptr<GlDevice>> Open();
  ~GlDevice();
  GlDevice(const GlDevice&) = delete;
  GlDevice& operator=(const GlDevice&) = delete;

  // Makes this device's context current on the calling thread (cheap when it already is).
  bool MakeCurrent();

  // A 1x1 opaque white texture, bound where a material lacks the texture a shader samples.
  uint32_t whiteTexture() const { return white_; }
  // Scratch bytes for row flips on upload and read-back; grows, never shrinks.
  std::vector<uint8_t>& staging() { return staging_; }

  void DeleteBuffers(const uint32_t* names, int count);
  void DeleteVertexArray(uint32_t name);
  void DeleteTexture(uint32_t name);
  void DeleteFramebuffer(uint32_t fbo, uint32_t depthRenderbuffer);
  void DeleteProgram(uint32_t name);

 private:
  GlDevice() = default;

  void* display_ = nullptr;
  void* context_ = nullptr;
  uint32_t white_ = 0;
  std::vector<uint8_t> staging_;
};

}  // namespace render
