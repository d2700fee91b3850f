#pragma once
// What the array lists (korvo::BetterList, ::BetterList, korvo::BufferedList) share: the public
// backing array and fill mark, the bounded indexer, growth, insertion, search, removal and
// trimming. Each list adds its own interface on top; what differs between them (clearing, sorts,
// the approximate-array cache) stays with the list.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>

#include "containers/SharedArray.h"

namespace korvo::detail {

template <class T>
class ListCore {
 public:
  SharedArray<T> buffer;
  int32_t size = 0;

  int32_t Capacity() const { return ArrayLength(buffer); }

  // Bounded by the capacity, not by `size`.
  T& operator[](int32_t i) {
    assert(buffer && i >= 0 && i < Capacity());
    return (*buffer)[static_cast<size_t>(i)];
  }
  const T& operator[](int32_t i) const {
    assert(buffer && i >= 0 && i < Capacity());
    return (*buffer)[static_cast<size_t>(i)];
  }

  void Add(T item) {
    if (!buffer || size == Capacity()) Grow();
    (*buffer)[static_cast<size_t>(size++)] = std::move(item);
  }

  // An index outside 0..size-1 appends.
  void Insert(int32_t index, T item) {
    if (!buffer || size == Capacity()) Grow();
    T* d = buffer->data();
    if (index >= 0 && index < size) {
      for (int32_t i = size; i > index; --i) d[i] = std::move(d[i - 1]);
      d[index] = std::move(item);
    } else {
      d[size] = std::move(item);
    }
    ++size;
  }

  bool Contains(const T& item) const { return Find(item) >= 0; }

  bool Remove(const T& item) {
    int32_t i = Find(item);
    if (i < 0) return false;
    RemoveRange(i, 1);
    return true;
  }

  void RemoveAt(int32_t index) {
    if (buffer && index >= 0 && index < size) RemoveRange(index, 1);
  }

  T Pop() {
    if (!buffer || size == 0) return T{};
    T& slot = (*buffer)[static_cast<size_t>(--size)];
    T v = std::move(slot);
    slot = T{};
    return v;
  }

  void Release() {
    size = 0;
    buffer.reset();
  }

 protected:
  static constexpr int32_t kMinimumCapacity = 32;

  // The lists that offer IndexOf publish this.
  int32_t Find(const T& item) const {
    if (!buffer) return -1;
    const T* d = buffer->data();
    for (int32_t i = 0; i < size; ++i) {
      if (d[i] == item) return i;
    }
    return -1;
  }

  // Removes `removed` elements at index (both already within the live range) and resets the
  // slots it vacates.
  void RemoveRange(int32_t index, int32_t removed) {
    T* d = buffer->data();
    int32_t newSize = size - removed;
    for (int32_t i = index; i < newSize; ++i) d[i] = std::move(d[i + removed]);
    for (int32_t i = newSize; i < size; ++i) d[i] = T{};
    size = newSize;
  }

  // Removes every element `pred` picks, keeping the order of the rest; resets the vacated tail.
  template <class Pred>
  int32_t RemoveWhere(Pred&& pred) {
    if (!buffer) return 0;
    T* d = buffer->data();
    int32_t w = 0;
    for (int32_t r = 0; r < size; ++r) {
      if (pred(d[r])) continue;
      if (w != r) d[w] = std::move(d[r]);
      ++w;
    }
    for (int32_t i = w; i < size; ++i) d[i] = T{};
    int32_t removed = size - w;
    size = w;
    return removed;
  }

  // Doubles the capacity (32 at least, INT32_MAX at most).
  void Grow() {
    int32_t cap = Capacity();
    int32_t next = !buffer ? kMinimumCapacity : (cap > INT32_MAX / 2 ? INT32_MAX : cap * 2);
    Reallocate(std::max(next, kMinimumCapacity), true);
  }

  // A new array of exactly n slots; the old one's slots are copied over when `keep` is set
  // (slots beyond `size` included: owners write there).
  void Reallocate(int32_t n, bool keep) {
    auto fresh = MakeSharedArray<T>(n);
    if (buffer && keep) {
      std::copy_n(buffer->begin(), std::min(buffer->size(), fresh->size()), fresh->begin());
    }
    buffer = std::move(fresh);
  }

  // The array cut to `size` (none when empty).
  void Trim() {
    if (size <= 0) {
      buffer.reset();
      size = 0;
    } else if (size < Capacity()) {
      auto fresh = MakeSharedArray<T>(size);
      std::copy_n(buffer->begin(), size, fresh->begin());
      buffer = std::move(fresh);
    }
  }
};

}  // namespace korvo::detail
