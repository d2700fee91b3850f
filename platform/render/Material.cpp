/*
 * Keeps properties in name/value vectors searched linearly, and the enabled keywords in a sorted
 * list. Colours and vectors share one table, so setting both under one name overwrites the same
 * entry. Each change to the keyword set rebuilds variantKey_ from the sorted list, so equal sets
 * give equal keys whatever the order of calls.
 */
#include "platform/render/Material.h"

#include <algorithm>

#include "platform/render/Shader.h"
#include "platform/render/Texture.h"

namespace render {

namespace {

// The pointer aims into the vector: adding a new name to the same table may move the entries and
// invalidate it.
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
// Overwriting in place keeps each name unique, so the first match in Lookup is the only one.
template <class T>
void Store(std::vector<std::pair<std::string, T>>& props, const std::string& name, T value) {
  if (T* v = Lookup(props, name)) {
    *v = std::move(value);
    return;
  }
  props.emplace_back(name, std::move(value));
}

}  // namespace

// The name is taken from the shader only here; SetShader leaves it as it was.
Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
  if (shader_) name_ = shader_->name();
}

void Material::EnableKeyword(const std::string& keyword) {
  // One search gives both the duplicate check and the insertion point that keeps the list sorted.
  // Enabling "B" and then "A" gives the key "A B".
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
  // Removing the last keyword leaves the key empty.
  variantKey_.clear();
  for (const auto& k : keywords_) variantKey_ += (variantKey_.empty() ? "" : " ") + k;
}

bool Material::IsKeywordEnabled(const std::string& keyword) const {
  return std::binary_search(keywords_.begin(), keywords_.end(), keyword);
}

void Material::SetTexture(const std::string& name, std::shared_ptr<Texture> texture) {
  Store(textures_, name, std::move(texture));
}
std::shared_ptr<Texture> Material::GetTexture(const std::string& name) const {
  const auto* t = Lookup(textures_, name);
  return t ? *t : nullptr;
}
// Null means the name was never set, while a pointer to a null shared_ptr means it was set to no
// texture. GetTexture returns null for both.
const std::shared_ptr<Texture>* Material::FindTexture(const std::string& name) const {
  return Lookup(textures_, name);
}

void Material::SetFloat(const std::string& name, float value) {
  Store(floats_, name, value);
}
float Material::GetFloat(const std::string& name) const {
  const float* f = Lookup(floats_, name);
  return f ? *f : 0.0f;
}
// Lets the caller tell an unset float from a stored 0, which GetFloat cannot.
const float* Material::FindFloat(const std::string& name) const {
  return Lookup(floats_, name);
}

void Material::SetColor(const std::string& name, engine::Color c) {
  Store(vectors_, name, engine::Vector4{c.r, c.g, c.b, c.a});
}
engine::Color Material::GetColor(const std::string& name) const {
  const engine::Vector4* v = Lookup(vectors_, name);
  return v ? engine::Color{v->x, v->y, v->z, v->w} : engine::Color::white();
}
void Material::SetVector(const std::string& name, engine::Vector4 value) {
  Store(vectors_, name, value);
}
engine::Vector4 Material::GetVector(const std::string& name) const {
  const engine::Vector4* v = Lookup(vectors_, name);
  return v ? *v : engine::Vector4{};
}
const engine::Vector4* Material::FindVector(const std::string& name) const {
  return Lookup(vectors_, name);
}

// Tests for an entry, not its value, so a texture set to null still counts.
bool Material::HasProperty(const std::string& name) const {
  return Lookup(textures_, name) || Lookup(floats_, name) || Lookup(vectors_, name);
}

}  // namespace render
