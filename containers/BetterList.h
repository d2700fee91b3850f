#pragma once
// The HUD's array list: a public backing array (`buffer`, its length is the capacity) and a
// public fill mark (`size`). Owners write `buffer` beyond `size`, set `size` themselves and hand
// the whole array to the engine, so the list never hides, shrinks or clears slots except where an
// operation below says so. Main thread only.
//
// Element equality is the element type's own `==`: pointers compare by identity, vectors and
// colours component by component (IEEE, so a vector holding NaN is never found).

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "containers/SharedArray.h"

namespace korvo {

template <class T>
class BetterList {
 public:
  template <class TParam>
  using custom_compare = std::function<int(T, T, TParam)>;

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
    if (!buffer || size == Capacity()) AllocateMore();
    (*buffer)[static_cast<size_t>(size++)] = std::move(item);
  }

  // An index outside 0..size-1 appends.
  void Insert(int32_t index, T item) {
    if (!buffer || size == Capacity()) AllocateMore();
    if (index >= 0 && index < size) {
      T* d = buffer->data();
      for (int32_t i = size; i > index; --i) d[i] = std::move(d[i - 1]);
      d[index] = std::move(item);
      ++size;
    } else {
      (*buffer)[static_cast<size_t>(size++)] = std::move(item);
    }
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

  // Removes up to nCount elements from index; a count of 0 or less removes nothing.
  void RemoveAt(int32_t index, int32_t nCount) {
    if (!buffer || index < 0 || index >= size || nCount <= 0) return;
    // Written as a comparison with size - index so that index + nCount cannot overflow.
    RemoveRange(index, nCount > size - index ? size - index : nCount);
  }

  bool SetItemNull(const T& item) {
    int32_t i = Find(item);
    if (i < 0) return false;
    (*buffer)[static_cast<size_t>(i)] = T{};
    return true;
  }

  T Pop() {
    if (!buffer || size == 0) return T{};
    T& slot = (*buffer)[static_cast<size_t>(--size)];
    T v = std::move(slot);
    slot = T{};
    return v;
  }

  // Per-frame reset: constant time, the array and every reference in it stay.
  void Clear() { size = 0; }

  void ClearAnSetNull() {
    if (size > 0) {
      T* d = buffer->data();
      for (int32_t i = 0; i < size; ++i) d[i] = T{};
    }
    size = 0;
  }

  // Compaction after lazy deletion (owners null entries out through the indexer).
  void ClearNullItem() {
    if constexpr (kNullableElement<T>) {
      if (!buffer) return;
      T* d = buffer->data();
      int32_t w = 0;
      for (int32_t r = 0; r < size; ++r) {
        if (d[r] == nullptr) continue;
        if (w != r) d[w] = std::move(d[r]);
        ++w;
      }
      for (int32_t i = w; i < size; ++i) d[i] = T{};
      size = w;
    }
  }

  void Release() {
    size = 0;
    buffer.reset();
  }

  // Exact capacity of at least nSize (negative counts as 0); never shrinks.
  void PreAllocate(int32_t nSize) {
    if (nSize < 0) nSize = 0;
    if (!buffer || Capacity() < nSize) Reallocate(nSize);
  }

  void CleanPreWrite(int32_t nSize) {
    size = 0;
    PreAllocate(nSize);
  }

  void Reverse() {
    if (!buffer) return;
    T* d = buffer->data();
    for (int32_t j = 0, k = size - 1; j < k; ++j, --k) std::swap(d[j], d[k]);
  }

  // Trims the array to `size` and returns it; the list keeps using that very array.
  SharedArray<T> ToArray() {
    Trim();
    return buffer;
  }

  // Stable bubble sort; cmp(later, earlier) < 0 exchanges. True when anything moved.
  template <class Cmp>
  bool Sort(Cmp&& cmp) {
    if (!buffer) return false;
    return detail::BubbleSortShrinking(buffer->data(), size, std::forward<Cmp>(cmp));
  }

  // Stable bubble sort with an extra argument; comparer(earlier, later, param) > 0 exchanges.
  template <class Cmp, class TParam>
  bool Sort(Cmp&& comparer, const TParam& param) {
    if (!buffer) return false;
    return detail::BubbleSortFullPasses(
        buffer->data(), size, [&](const T& a, const T& b) { return comparer(a, b, param); });
  }

  // Live iteration: `buffer` and `size` are read afresh at every step.
  using Enumerator = detail::LiveEnumerator<BetterList, T>;
  Enumerator begin() const { return Enumerator(this); }
  std::default_sentinel_t end() const { return {}; }
  Enumerator GetEnumerator() const { return Enumerator(this); }

 private:
  int32_t Find(const T& item) const {
    if (!buffer) return -1;
    const T* d = buffer->data();
    for (int32_t i = 0; i < size; ++i) {
      if (d[i] == item) return i;
    }
    return -1;
  }

  // Removes `removed` elements at index (both already within the live range).
  void RemoveRange(int32_t index, int32_t removed) {
    T* d = buffer->data();
    int32_t newSize = size - removed;
    for (int32_t i = index; i < newSize; ++i) d[i] = std::move(d[i + removed]);
    for (int32_t i = newSize; i < size; ++i) d[i] = T{};
    size = newSize;
  }

  void AllocateMore() {
    int32_t cap = Capacity();
    int32_t next = !buffer ? 32 : (cap > INT32_MAX / 2 ? INT32_MAX : cap * 2);
    Reallocate(next < 32 ? 32 : next);
  }

  // A new array of exactly n slots; the whole old array is copied when size >= 1.
  void Reallocate(int32_t n) {
    auto fresh = MakeSharedArray<T>(n);
    if (buffer && size >= 1) {
      size_t count = std::min(buffer->size(), fresh->size());
      std::copy_n(buffer->begin(), count, fresh->begin());
    }
    buffer = std::move(fresh);
  }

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

}  // namespace korvo
