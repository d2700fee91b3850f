#pragma once
// Reading authored field values from JSON into component members (see TypeRegistry.h).

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace engine {

class SceneObject;
class Component;
class Trackable;

// Finds objects by their path inside the document being instantiated.
class ReferenceResolver {
 public:
  virtual ~ReferenceResolver() = default;
  // "" is the document's root object, "A/B" descends by child names; nullptr if none.
  virtual SceneObject* FindObject(std::string_view path) const = 0;
};

// Maps objects and components of an original tree to their copies (nullptr: not in the tree).
using ReferenceRemap = std::function<Trackable*(const Trackable*)>;

namespace detail {

using Json = nlohmann::ordered_json;

bool ReadField(const Json& v, bool& out);
bool ReadField(const Json& v, float& out);
bool ReadField(const Json& v, double& out);
bool ReadField(const Json& v, std::string& out);
bool ReadField(const Json& v, Vector2& out);
bool ReadField(const Json& v, Vector3& out);
bool ReadField(const Json& v, Vector4& out);
bool ReadField(const Json& v, Quaternion& out);
bool ReadField(const Json& v, Color& out);
bool ReadField(const Json& v, Color32& out);
bool ReadField(const Json& v, Json& out);
bool ReadInteger(const Json& v, int64_t lo, uint64_t hi, int64_t& out);  // range-checked

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) bool ReadField(const Json& v, I& out) {
  int64_t value = 0;
  int64_t lo = std::is_signed_v<I> ? static_cast<int64_t>(std::numeric_limits<I>::min()) : 0;
  if (!ReadInteger(v, lo, static_cast<uint64_t>(std::numeric_limits<I>::max()), value))
    return false;
  out = static_cast<I>(value);
  return true;
}

template <class E>
requires std::is_enum_v<E>
bool ReadField(const Json& v, E& out) {
  std::underlying_type_t<E> raw{};
  if (!ReadField(v, raw)) return false;
  out = static_cast<E>(raw);
  return true;
}

// Asset references: a std::shared_ptr<T> field whose value names an asset (null clears it). The
// layer that knows T loads it by specializing AssetReference<T> with
//   static bool Read(const Json& v, std::shared_ptr<T>& out);
// visible where the field is registered (textures: platform/render/TextureReference.h).
template <class T>
struct AssetReference;

template <class T>
bool ReadField(const Json& v, std::shared_ptr<T>& out) {
  return AssetReference<T>::Read(v, out);
}

template <class E>
bool ReadField(const Json& v, std::vector<E>& out) {
  if (!v.is_array()) return false;
  std::vector<E> tmp;
  tmp.reserve(v.size());
  for (const auto& item : v) {
    E e{};
    if (!ReadField(item, e)) return false;
    tmp.push_back(std::move(e));
  }
  out = std::move(tmp);
  return true;
}

template <class M>
struct IsRefField : std::false_type {};
template <class U>
struct IsRefField<Ref<U>> : std::true_type {};
template <class U>
struct IsRefField<std::vector<Ref<U>>> : std::true_type {};

// The target of a reference value: null -> {nullptr, ok}; a path string or
// {"path": ..., "component": "TypeName"}. `ok` false when the value is malformed or the path
// does not resolve.
struct RefTarget {
  SceneObject* object = nullptr;
  Component* component = nullptr;  // set when the value names a component type
  bool ok = false;
};
RefTarget ResolveTarget(const Json& v, const ReferenceResolver& r);

template <class U>
Trackable* PickFrom(const RefTarget& t) {
  if (t.component) return t.component;
  if constexpr (std::is_base_of_v<U, SceneObject>) {
    return t.object;
  } else if constexpr (std::is_base_of_v<U, Transform>) {
    return &t.object->GetTransform();
  } else {
    return t.object->GetComponent<U>();
  }
}

template <class U>
bool ResolveField(const Json& v, const ReferenceResolver& r, Ref<U>& out) {
  RefTarget t = ResolveTarget(v, r);
  if (!t.ok) return false;
  if (!t.object) {
    out.Reset();
    return true;
  }
  U* u = dynamic_cast<U*>(PickFrom<U>(t));
  out = Ref<U>(u);
  return u != nullptr;
}

template <class U>
bool ResolveField(const Json& v, const ReferenceResolver& r, std::vector<Ref<U>>& out) {
  if (!v.is_array()) return false;
  std::vector<Ref<U>> tmp;
  bool allOk = true;
  for (const auto& item : v) {
    Ref<U> one;
    if (!ResolveField(item, r, one)) allOk = false;
    tmp.push_back(one);
  }
  out = std::move(tmp);
  return allOk;
}

template <class U>
void RemapField(const ReferenceRemap& map, Ref<U>& ref) {
  if (U* u = ref.Get())
    if (Trackable* copy = map(static_cast<const Trackable*>(u)))
      if (U* cu = dynamic_cast<U*>(copy)) ref = Ref<U>(cu);
}

template <class U>
void RemapField(const ReferenceRemap& map, std::vector<Ref<U>>& refs) {
  for (auto& r : refs) RemapField(map, r);
}

}  // namespace detail
}  // namespace engine
