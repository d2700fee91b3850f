/*
 * Turns JSON values into typed values and finds the targets of reference fields. The readers
 * return false on a mismatch and leave the output as it was, so a member keeps its earlier value.
 * Vectors, quaternions and array colors share one float-array reader, while integers go through
 * one range check that the templates in the header also use. References need the whole object
 * tree, because their paths are looked up through a resolver.
 */
#include "platform/engine/FieldCodec.h"

#include <cmath>

#include "platform/engine/TypeRegistry.h"

namespace engine::detail {
namespace {

// Elements are written before a later one may fail, so callers pass a local array. Slots past
// v.size() keep their preset values, which is how an omitted alpha stays 1.
bool Floats(const Json& v, float* out, size_t minCount, size_t maxCount) {
  if (!v.is_array() || v.size() < minCount || v.size() > maxCount) return false;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) return false;
    out[i] = v[i].get<float>();
  }
  return true;
}

}  // namespace

bool ReadField(const Json& v, bool& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return true;
  }
  if (v.is_number_integer() && (v.get<int64_t>() == 0 || v.get<int64_t>() == 1)) {
    out = v.get<int64_t>() == 1;
    return true;
  }
  return false;
}

bool ReadField(const Json& v, float& out) {
  if (!v.is_number()) return false;
  out = v.get<float>();
  return true;
}

bool ReadField(const Json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

bool ReadField(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool ReadField(const Json& v, Vector2& out) {
  float f[2] = {0, 0};
  if (!Floats(v, f, 2, 2)) return false;
  out = {f[0], f[1]};
  return true;
}

bool ReadField(const Json& v, Vector3& out) {
  float f[3] = {0, 0, 0};
  if (!Floats(v, f, 3, 3)) return false;
  out = {f[0], f[1], f[2]};
  return true;
}

bool ReadField(const Json& v, Vector4& out) {
  float f[4] = {0, 0, 0, 0};
  if (!Floats(v, f, 4, 4)) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

bool ReadField(const Json& v, Quaternion& out) {
  float f[4] = {0, 0, 0, 1};
  if (!Floats(v, f, 4, 4)) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

bool ReadField(const Json& v, Color& out) {
  float f[4] = {0, 0, 0, 1};
  if (v.is_object()) {
    const char* keys[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
      auto it = v.find(keys[i]);
      // Only alpha may be missing; without r, g or b the value is refused.
      if (it == v.end()) {
        if (i < 3) return false;
        continue;
      }
      if (!it->is_number()) return false;
      f[i] = it->get<float>();
    }
  } else if (!Floats(v, f, 3, 4)) {
    return false;
  }
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

bool ReadField(const Json& v, Color32& out) {
  if (!v.is_array() || v.size() < 3 || v.size() > 4) return false;
  // Channels pass through ReadInteger, so 255.0 is accepted while 256 and 0.5 are refused.
  int64_t c[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < v.size(); ++i)
    if (!ReadInteger(v[i], 0, 255, c[i])) return false;
  out = Color32(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]),
                static_cast<uint8_t>(c[3]));
  return true;
}

bool ReadField(const Json& v, Json& out) {
  out = v;
  return true;
}

bool ReadInteger(const Json& v, int64_t lo, uint64_t hi, int64_t& out) {
  // This test must come first, because is_number_integer is also true for unsigned values. A
  // uint64_t above the int64_t maximum travels in out as its bit pattern, and the caller's cast
  // restores it.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // A negative lo must not be cast: -128 would become a huge unsigned bound and refuse 5.
    if (u > hi || (lo > 0 && u < static_cast<uint64_t>(lo))) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i < lo || (i >= 0 && static_cast<uint64_t>(i) > hi)) return false;
    out = i;
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Integral values written as floats (1.0) are accepted; fractions are not.
    if (!std::isfinite(d) || std::floor(d) != d) return false;
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

// A null value is ok with no object, which clears the reference. Callers must test ok before using
// object, since object stays set when the named component is not found.
RefTarget ResolveTarget(const Json& v, const ReferenceResolver& r) {
  RefTarget t;
  if (v.is_null()) {
    t.ok = true;
    return t;
  }
  std::string path;
  std::string component;
  if (v.is_string()) {
    path = v.get<std::string>();
  } else if (v.is_object() && v.contains("path") && v["path"].is_string()) {
    path = v["path"].get<std::string>();
    if (v.contains("component")) {
      if (!v["component"].is_string()) return t;
      component = v["component"].get<std::string>();
    }
  } else {
    return t;
  }
  t.object = r.FindObject(path);
  if (!t.object) return t;
  if (!component.empty()) {
    const TypeInfo* info = TypeRegistry::Find(component);
    if (!info) return t;
    for (Component* c : t.object->Components())
      if (std::type_index(typeid(*c)) == info->type) {
        t.component = c;
        break;
      }
    if (!t.component) return t;
  }
  t.ok = true;
  return t;
}

}  // namespace engine::detail
