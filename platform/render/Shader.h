#pragma once
// Named GLSL ES 3.00 shaders and their keyword variants.
//
// A shader is registered by name with a vertex and a fragment source (without a #version
// line) and its render state. Each distinct keyword set a material enables is compiled on
// first use as its own program, with `#define KEYWORD 1` per keyword. Every stage starts with
// this prelude (after the version and defines):
//
//   precision highp float;
//   uniform mat4 uModel;            // object to world
//   uniform mat4 uViewProj;         // world to clip, of the camera drawing
//   uniform vec2 uScreenSize;       // pixel size of the viewport drawn into
//   uniform vec4 uMainTexTransform; // main-texture scale (xy) and offset (zw)
// and the vertex stage also gets the vertex channels at fixed locations:
//   in vec3 aPosition; in vec3 aNormal; in vec4 aTangent; in vec4 aColor;
//   in vec2 aUV0; in vec2 aUV1; in vec2 aUV2; in vec2 aUV3;
//
// Other uniforms are material or global properties, found by their GLSL name (once per material
// and program, not per draw): sampler2D
// from material textures (opaque white when missing), float from material floats, then global
// floats, then the shader's defaults; vec2/vec3/vec4 from material colours or vectors, then
// the defaults. A variant that fails to compile logs its log once and draws nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"

namespace render {

class GlDevice;

enum class BlendMode { Off, Alpha, Premultiplied, Additive };
enum class CullMode { Off, Back, Front };

struct RenderState {
  BlendMode blend = BlendMode::Alpha;
  bool depthTest = false;
  bool depthWrite = false;
  CullMode cull = CullMode::Off;
};

struct ShaderSource {
  std::string vertex;
  std::string fragment;
  RenderState state;
  // Values of float (x) and vector uniforms that no material or global property sets.
  std::vector<std::pair<std::string, engine::Vector4>> defaults;
};

// One linked program of a shader, with its property uniforms.
struct ShaderProgram {
  struct Uniform {
    std::string name;
    int location = -1;
    uint32_t type = 0;                          // GL type
    int unit = -1;                              // texture unit for samplers
    const engine::Vector4* fallback = nullptr;  // the shader's default, resolved at the build
    // The renderer's global float of this name, found once per renderer and set of globals
    // (they are only ever added): its index, or -1.
    mutable const void* globalsOwner = nullptr;
    mutable size_t globalsSeen = 0;
    mutable int global = -1;
  };
  uint32_t program = 0;
  uint64_t serial = 0;  // the shader's count of builds: tells its programs apart for good
  bool failed = false;
  int model = -1, viewProj = -1, screenSize = -1, mainTexTransform = -1;
  std::vector<Uniform> uniforms;  // everything but the built-ins above
};

class Shader {
 public:
  Shader(std::string name, ShaderSource source);
  ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  const std::string& name() const { return name_; }
  const RenderState& state() const { return source_.state; }
  const ShaderSource& source() const { return source_; }
  const engine::Vector4* Default(const std::string& uniform) const;

  // The program for `keywords` (sorted, unique; `key` is their space-joined form), compiled
  // on first use on `device` (current). A failed variant stays failed.
  const ShaderProgram& Variant(const std::shared_ptr<GlDevice>& device, const std::string& key,
                               const std::vector<std::string>& keywords);
  int variantCount() const { return static_cast<int>(variants_.size()); }

 private:
  ShaderProgram Build(const std::vector<std::string>& keywords);
  void ReleaseGpu();

  std::string name_;
  ShaderSource source_;
  std::weak_ptr<GlDevice> device_;
  std::map<std::string, ShaderProgram, std::less<>> variants_;
  uint64_t builds_ = 0;
};

// Shaders by name. Registering a name again replaces the shader for later lookups; materials
// keep the shader they hold.
class ShaderRegistry {
 public:
  std::shared_ptr<Shader> Register(std::string name, ShaderSource source);
  // nullptr (and an error line) when no shader has this name.
  std::shared_ptr<Shader> Find(const std::string& name) const;
  bool Has(const std::string& name) const { return shaders_.count(name) != 0; }

 private:
  std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders_;
};

}  // namespace render
