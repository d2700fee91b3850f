/*
 * Turns registered GLSL sources into linked GL programs, one for each keyword set, and finds
 * shaders by name. The registry hands out shared shaders; a draw asks one for a variant, which
 * comes from its cache or is assembled, compiled, linked and searched for uniforms on the spot.
 * The result tells the renderer where each uniform lives and what its default is. Programs belong
 * to one device, whose context must be current when a variant is requested.
 */
#include "platform/render/Shader.h"

#include <GLES3/gl3.h>

#include "platform/engine/Console.h"
#include "platform/engine/Result.h"
#include "platform/render/GlDevice.h"

namespace render {

namespace {

// Both stages get this same text, so shared uniforms agree in type and precision, which linking
// requires. Fragment shaders have no default float precision in GLSL ES.
constexpr const char* kCommonPrelude = R"(precision highp float;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec2 uScreenSize;
uniform vec4 uMainTexTransform;
)";

// Fixed locations let one vertex array serve every program.
constexpr const char* kVertexPrelude = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aTangent;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec2 aUV0;
layout(location = 5) in vec2 aUV1;
layout(location = 6) in vec2 aUV2;
layout(location = 7) in vec2 aUV3;
)";

// The compiled stage, or the compiler's log.
engine::Result<GLuint> Compile(GLenum stage, const std::string& text) {
  GLuint s = glCreateShader(stage);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // A log longer than 2047 characters is cut.
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    std::string log = buf;
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
    glDeleteShader(s);
    return engine::Fail(std::move(log));
  }
  return s;
}

}  // namespace

Shader::Shader(std::string name, ShaderSource source)
    : name_(std::move(name)), source_(std::move(source)) {}

Shader::~Shader() {
  ReleaseGpu();
}

void Shader::ReleaseGpu() {
  // If the device is already gone, its programs went with the context and only the map needs
  // emptying.
  if (auto dev = device_.lock())
    for (auto& [key, v] : variants_) dev->DeleteProgram(v.program);
  variants_.clear();
}

const engine::Vector4* Shader::Default(const std::string& uniform) const {
  for (const auto& [n, v] : source_.defaults)
    if (n == uniform) return &v;
  return nullptr;
}

const ShaderProgram& Shader::Variant(const std::shared_ptr<GlDevice>& device,
                                     const std::string& key,
                                     const std::vector<std::string>& keywords) {
  // An expired device locks to null and so also counts as a change. References returned earlier by
  // Variant die with the cache.
  if (device_.lock() != device) {
    ReleaseGpu();
    device_ = device;
  }
  auto it = variants_.find(key);
  if (it != variants_.end()) return it->second;
  // Failed builds are cached too, otherwise every draw would compile and log again. Map nodes do
  // not move, so adding variants leaves earlier references valid.
  return variants_.emplace(key, Build(keywords)).first->second;
}

ShaderProgram Shader::Build(const std::vector<std::string>& keywords) {
  ShaderProgram out;
  out.serial = ++builds_;
  // #version has to be the very first line, and the defines precede all other source so that it
  // can test them.
  std::string head = "#version 300 es\n";
  for (const std::string& k : keywords) head += "#define " + k + " 1\n";
  head += kCommonPrelude;
  const std::string variant = keywords.empty() ? std::string("no keywords") : [&] {
    std::string s;
    for (const auto& k : keywords) s += (s.empty() ? "" : " ") + k;
    return s;
  }();
  auto notCompiled = [&](const std::string& log) {
    engine::Console::Error("Shader '" + name_ + "' (" + variant + ") does not compile: " + log);
    out.failed = true;
    return out;
  };
  engine::Result<GLuint> vs = Compile(GL_VERTEX_SHADER, head + kVertexPrelude + source_.vertex);
  if (!vs) return notCompiled(vs.error());
  engine::Result<GLuint> fs = Compile(GL_FRAGMENT_SHADER, head + source_.fragment);
  if (!fs) {
    // The vertex stage compiled but will never be linked, so it is freed here.
    glDeleteShader(vs.value());
    return notCompiled(fs.error());
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs.value());
  glAttachShader(p, fs.value());
  glLinkProgram(p);
  // Attached shaders are only marked for deletion and go with the program.
  glDeleteShader(vs.value());
  glDeleteShader(fs.value());
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    engine::Console::Error("Shader '" + name_ + "' (" + variant + ") does not link: " + buf);
    glDeleteProgram(p);
    out.failed = true;
    return out;
  }
  out.program = p;
  GLint count = 0;
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  int unit = 0;
  // glUniform1i below writes to the program in use.
  glUseProgram(p);
  // Only uniforms the linked program really uses are listed; an unused built-in keeps -1 and Draw
  // skips it.
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    const GLint loc = glGetUniformLocation(p, name);
    const std::string n = name;
    if (n == "uModel")
      out.model = loc;
    else if (n == "uViewProj")
      out.viewProj = loc;
    else if (n == "uScreenSize")
      out.screenSize = loc;
    else if (n == "uMainTexTransform")
      out.mainTexTransform = loc;
    else {
      // The default is a pointer into source_, valid as long as this shader lives.
      ShaderProgram::Uniform u{n, loc, type, -1, Default(n)};
      if (type == GL_SAMPLER_2D) {
        // Units are handed out in listing order, 0 then 1 for two samplers. The program remembers
        // them, so Draw only binds textures.
        u.unit = unit++;
        glUniform1i(loc, u.unit);
      }
      out.uniforms.push_back(std::move(u));
    }
  }
  return out;
}

std::shared_ptr<Shader> ShaderRegistry::Register(std::string name, ShaderSource source) {
  // The name is copied here and moved only on the next line, so the order matters.
  auto shader = std::make_shared<Shader>(name, std::move(source));
  shaders_[std::move(name)] = shader;
  return shader;
}

std::shared_ptr<Shader> ShaderRegistry::Find(const std::string& name) const {
  auto it = shaders_.find(name);
  if (it != shaders_.end()) return it->second;
  engine::Console::Error("Shader '" + name + "' not found");
  return nullptr;
}

}  // namespace render
