/*
 * Stores property values in three name-keyed lists, searched linearly, and keeps the enabled
 * keywords sorted with a joined key. Entries are overwritten or appended but not removed, so an
 * entry's index stays good for the material's life. Slots relies on that to cache one index per
 * shader uniform, and names_ tells it when the cache is stale.
 */
#include "platform/render/Material.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/render/Shader.h"
#include "platform/render/Texture.h"

namespace render {

namespace {

// The pointer leads into the vector itself, so it holds only until a new name is appended to the
// same list and may move the storage. The Find methods hand such pointers to callers.
template <class T>
T* Lookup(std::vector<std::pair<std::string, T>>& props, const std::string& name) {
  for (auto& [n, v] : props)
    if (n == name) return &v;
  return nullptr;
}
template <class T>
const T* Lookup(const std::vector<std::pair<std::string, T>>& props, const std::string& name) {
  for (const auto& [n, v] : props)
    if (n == name) return &v;
  return nullptr;
}
// True when the name is new.
template <class T>
bool Store(std::vector<std::pair<std::string, T>>& props, const std::string& name, T value) {
  // Overwriting in place keeps the entry's index, so cached slots remain right and a changed value
  // costs no new name search.
  if (T* v = Lookup(props, name)) {
    *v = std::move(value);
    return false;
  }
  props.emplace_back(name, std::move(value));
  return true;
}

template <class T>
int IndexOf(const std::vector<std::pair<std::string, T>>& props, const std::string& name) {
  for (size_t i = 0; i < props.size(); ++i)
    if (props[i].first == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
  if (shader_) name_ = shader_->name();
}

void Material::EnableKeyword(const std::string& keyword) {
  // The sorted order makes the key independent of the order of calls: enabling B and then A gives
  // "A B", the same as A and then B.
  auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
  if (it != keywords_.end() && *it == keyword) return;
  keywords_.insert(it, keyword);
  variantKey_.clear();
  for (const auto& k : keywords_) variantKey_ += (variantKey_.empty() ? "" : " ") + k;
}

void Material::DisableKeyword(const std::string& keyword) {
  auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
  if (it == keywords_.end() || *it != keyword) return;
  keywords_.erase(it);
  variantKey_.clear();
  for (const auto& k : keywords_) variantKey_ += (variantKey_.empty() ? "" : " ") + k;
}

bool Material::IsKeywordEnabled(const std::string& keyword) const {
  return std::binary_search(keywords_.begin(), keywords_.end(), keyword);
}

void Material::SetTexture(const std::string& name, std::shared_ptr<Texture> texture) {
  // Adds 1 only for a new name. A null texture is stored as an entry too, so HasProperty is then
  // true and FindTexture returns a pointer to a null shared_ptr.
  names_ += Store(textures_, name, std::move(texture));
}
std::shared_ptr<Texture> Material::GetTexture(const std::string& name) const {
  const auto* t = Lookup(textures_, name);
  return t ? *t : nullptr;
}
const std::shared_ptr<Texture>* Material::FindTexture(const std::string& name) const {
  return Lookup(textures_, name);
}

void Material::SetFloat(const std::string& name, float value) {
  names_ += Store(floats_, name, value);
}
float Material::GetFloat(const std::string& name) const {
  const float* f = Lookup(floats_, name);
  return f ? *f : 0.0f;
}
const float* Material::FindFloat(const std::string& name) const {
  return Lookup(floats_, name);
}

void Material::SetColor(const std::string& name, engine::Color c) {
  // Colours and vectors share one list, so SetColor and SetVector with the same name replace each
  // other's value.
  names_ += Store(vectors_, name, engine::Vector4{c.r, c.g, c.b, c.a});
}
engine::Color Material::GetColor(const std::string& name) const {
  const engine::Vector4* v = Lookup(vectors_, name);
  return v ? engine::Color{v->x, v->y, v->z, v->w} : engine::Color::white();
}
void Material::SetVector(const std::string& name, engine::Vector4 value) {
  names_ += Store(vectors_, name, value);
}
engine::Vector4 Material::GetVector(const std::string& name) const {
  const engine::Vector4* v = Lookup(vectors_, name);
  return v ? *v : engine::Vector4{};
}
const engine::Vector4* Material::FindVector(const std::string& name) const {
  return Lookup(vectors_, name);
}

bool Material::HasProperty(const std::string& name) const {
  return Lookup(textures_, name) || Lookup(floats_, name) || Lookup(vectors_, name);
}

}  // namespace render

namespace render {

const std::vector<int>& Material::Slots(const ShaderProgram& program) const {
  // Only the last program is remembered, so drawing with two programs in turn searches again at
  // each switch and overwrites the vector returned before. The initial slotsNames_ of all ones
  // cannot match names_ at 0, which forces the first search.
  if (slotsProgram_ == program.serial && slotsNames_ == names_) return slots_;
  slotsProgram_ = program.serial;
  slotsNames_ = names_;
  slots_.resize(program.uniforms.size());
  for (size_t i = 0; i < program.uniforms.size(); ++i) {
    const ShaderProgram::Uniform& u = program.uniforms[i];
    switch (u.type) {
      // The uniform's type picks the list: a float stored under a sampler's name is not found and
      // yields -1.
      case GL_SAMPLER_2D:
        slots_[i] = IndexOf(textures_, u.name);
        break;
      case GL_FLOAT:
        slots_[i] = IndexOf(floats_, u.name);
        break;
      case GL_FLOAT_VEC2:
      case GL_FLOAT_VEC3:
      case GL_FLOAT_VEC4:
        slots_[i] = IndexOf(vectors_, u.name);
        break;
      default:
        slots_[i] = -1;
    }
  }
  return slots_;
}

}  // namespace render
