#pragma once
// Shared, nullable arrays for the list types: the backing array of a list is an object of its own
// that the list, `ToArray` callers and the engine's meshes hold together. Its length is the
// list's capacity. Growth makes a new array, so an array handed out earlier never changes size.

#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace korvo {

template <class T>
using SharedArray = std::shared_ptr<std::vector<T>>;

template <class T>
SharedArray<T> MakeSharedArray(int32_t length) {
  static_assert(!std::is_same_v<T, bool>, "std::vector<bool> gives no T&; use uint8_t");
  return std::make_shared<std::vector<T>>(static_cast<size_t>(length < 0 ? 0 : length));
}

template <class T>
int32_t ArrayLength(const SharedArray<T>& a) {
  return a ? static_cast<int32_t>(a->size()) : 0;
}

// Element types that can be null (raw and shared pointers); value types never are.
template <class T>
constexpr bool kNullableElement = requires(const T& v) {
  v == nullptr;
};

template <class T>
bool IsNullElement(const T& v) {
  if constexpr (kNullableElement<T>) {
    return v == nullptr;
  } else {
    return false;
  }
}

namespace detail {

// The bubble sorts below stop after `size` passes: a consistent comparison never needs more, and
// an inconsistent one (positive for both orders of two elements) can then not loop forever.

// Passes over the whole used range until one makes no exchange; exchanges when
// cmp(earlier, later) > 0.
template <class T, class Cmp>
bool BubbleSortFullPasses(T* data, int32_t size, Cmp&& cmp) {
  if (size < 2) return false;
  bool any = false;
  for (int32_t pass = 0; pass < size; ++pass) {
    bool changed = false;
    for (int32_t i = 0; i + 1 < size; ++i) {
      if (cmp(data[i], data[i + 1]) > 0) {
        std::swap(data[i], data[i + 1]);
        changed = true;
      }
    }
    if (!changed) break;
    any = true;
  }
  return any;
}

// Passes with a shrinking bound; exchanges when cmp(later, earlier) < 0. Always ends on its own
// (the bound strictly falls), so it needs no pass cap.
template <class T, class Cmp>
bool BubbleSortShrinking(T* data, int32_t size, Cmp&& cmp) {
  bool changed = false;
  int32_t bound = size - 1;
  while (bound >= 1) {
    int32_t last = 0;
    for (int32_t i = 0; i < bound; ++i) {
      if (cmp(data[i + 1], data[i]) < 0) {
        std::swap(data[i], data[i + 1]);
        changed = true;
        last = i;
      }
    }
    bound = last;
  }
  return changed;
}

// Live iteration over a list with a public `buffer` and `size`: both are read afresh at every
// step, so a list changed while it is walked never reads past its array.
template <class List, class T>
class LiveEnumerator {
 public:
  explicit LiveEnumerator(const List* list) : list_(list) {}
  const T& operator*() const { return (*list_->buffer)[static_cast<size_t>(index_)]; }
  LiveEnumerator& operator++() {
    ++index_;
    return *this;
  }
  bool operator!=(std::default_sentinel_t) const {
    return list_->buffer && index_ < list_->size && index_ < list_->Capacity();
  }

 private:
  const List* list_;
  int32_t index_ = 0;
};

}  // namespace detail
}  // namespace korvo
