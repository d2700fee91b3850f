#pragma once
// Types shared by the binary and the text archives: the direction, the nullable array and list
// types, the bounding box value, and the object interface.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace korvo {

// Direction of an archive or stream. `write` and `append` differ only in how an archive puts its
// buffer into a file.
enum class SerializeType : int32_t { read = 0, write = 1, append = 2 };

// Nullable arrays: null and empty read back differently, so both survive.
template <class T>
using Array = std::shared_ptr<std::vector<T>>;
using ByteArray = Array<uint8_t>;

// A growable list, distinct from an array so that the array and list forms of the collection
// operations do not collide.
template <class T>
class List : public std::vector<T> {
 public:
  using std::vector<T>::vector;
};
template <class T>
using ListRef = std::shared_ptr<List<T>>;

// Axis-aligned box held as centre and extents; encoded by its corners.
struct Bounds {
  engine::Vector3 center;
  engine::Vector3 extents;
  engine::Vector3 min() const { return center - extents; }
  engine::Vector3 max() const { return center + extents; }
  void SetMinMax(engine::Vector3 lo, engine::Vector3 hi) {
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
  }
  friend bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
  }
};

// Rectangle from its four edges (each edge setter keeps the opposite edge, so setting all four
// in turn gives exactly these edges).
inline void SetRectEdges(engine::Rect& r, float xMin, float yMin, float xMax, float yMax) {
  r = engine::Rect(xMin, yMin, xMax - xMin, yMax - yMin);
}

class CSerialize;

// An object that reads or writes all its persistent fields through one archive, in a fixed order.
class ISerializable {
 public:
  virtual ~ISerializable() = default;
  virtual void Serialize(CSerialize& ar) = 0;
};

// Null for pointer-like values and empty optionals; value types are never null.
template <class T>
bool IsNullValue(const T& v) {
  if constexpr (requires { v == nullptr; }) {
    return v == nullptr;
  } else if constexpr (requires { v.has_value(); }) {
    return !v.has_value();
  } else {
    return false;
  }
}

// A fresh empty object for pointer-like element types; the default value otherwise.
template <class T>
T MakeEmptyValue() {
  if constexpr (requires {
                  typename T::element_type;
                  std::make_shared<typename T::element_type>();
                }) {
    return std::make_shared<typename T::element_type>();
  } else {
    return T{};
  }
}

// Largest element count a collection may have: readers take a larger count as 0, writers refuse.
constexpr int32_t kMaxCollectionCount = 1048576;

}  // namespace korvo
