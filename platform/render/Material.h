#pragma once
// A shader plus the values it draws with: keywords (which variant), textures, floats, colours
// and vectors by uniform name, and the main texture's offset and scale. All CPU-side; the
// values are read at each draw, so changes show without re-recording command buffers.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"

namespace render {

class Shader;
class Texture;
struct ShaderProgram;

class Material {
 public:
  static constexpr const char* kMainTexture = "_MainTex";

  explicit Material(std::shared_ptr<Shader> shader);

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void SetShader(std::shared_ptr<Shader> shader) {
    shader_ = std::move(shader);
    ++names_;
  }

  void EnableKeyword(const std::string& keyword);
  void DisableKeyword(const std::string& keyword);
  bool IsKeywordEnabled(const std::string& keyword) const;
  const std::vector<std::string>& keywords() const { return keywords_; }  // sorted
  const std::string& variantKey() const { return variantKey_; }

  void SetTexture(const std::string& name, std::shared_ptr<Texture> texture);
  std::shared_ptr<Texture> GetTexture(const std::string& name) const;
  const std::shared_ptr<Texture>* FindTexture(const std::string& name) const;
  std::shared_ptr<Texture> mainTexture() const { return GetTexture(kMainTexture); }
  void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture(kMainTexture, std::move(t)); }
  engine::Vector2 mainTextureOffset{0, 0};
  engine::Vector2 mainTextureScale{1, 1};

  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;  // 0 when unset
  const float* FindFloat(const std::string& name) const;
  void SetColor(const std::string& name, engine::Color value);
  engine::Color GetColor(const std::string& name) const;  // opaque white when unset
  void SetVector(const std::string& name, engine::Vector4 value);
  engine::Vector4 GetVector(const std::string& name) const;  // zero when unset
  // A colour or a vector of this name (vector uniforms read either).
  const engine::Vector4* FindVector(const std::string& name) const;
  bool HasProperty(const std::string& name) const;

  // Where each uniform of `program` (one of this material's shader's) finds its value here:
  // per uniform in the program's order, the index of the texture, float or vector of that
  // name, or -1. Found again only when the program or the set of property names changed, so
  // a draw compares no names.
  const std::vector<int>& Slots(const ShaderProgram& program) const;
  const std::shared_ptr<Texture>& TextureAt(int slot) const {
    return textures_[static_cast<size_t>(slot)].second;
  }
  const float& FloatAt(int slot) const { return floats_[static_cast<size_t>(slot)].second; }
  const engine::Vector4& VectorAt(int slot) const {
    return vectors_[static_cast<size_t>(slot)].second;
  }

 private:
  template <class T>
  using Props = std::vector<std::pair<std::string, T>>;

  std::string name_;
  std::shared_ptr<Shader> shader_;
  std::vector<std::string> keywords_;
  std::string variantKey_;
  Props<std::shared_ptr<Texture>> textures_;
  Props<float> floats_;
  Props<engine::Vector4> vectors_;  // colours are stored as (r, g, b, a)
  uint64_t names_ = 0;              // bumped when a property name is added or the shader set
  mutable std::vector<int> slots_;
  mutable uint64_t slotsProgram_ = 0, slotsNames_ = ~uint64_t{0};
};

}  // namespace render
