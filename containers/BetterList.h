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

#include "containers/ListCore.h"
#include "containers/SharedArray.h"

namespace korvo {

template <class T>
class BetterList : public detail::ListCore<T> {
  using Core = detail::ListCore<T>;

 public:
  template <class TParam>
  using custom_compare = std::function<int(T, T, TParam)>;

  using Core::buffer;
  using Core::size;

  // Removes up to nCount elements from index; a count of 0 or less removes nothing.
  using Core::RemoveAt;
  void RemoveAt(int32_t index, int32_t nCount) {
    if (!buffer || index < 0 || index >= size || nCount <= 0) return;
    // Written as a comparison with size - index so that index + nCount cannot overflow.
    this->RemoveRange(index, nCount > size - index ? size - index : nCount);
  }

  bool SetItemNull(const T& item) {
    int32_t i = this->Find(item);
    if (i < 0) return false;
    (*buffer)[static_cast<size_t>(i)] = T{};
    return true;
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
      this->RemoveWhere([](const T& v) { return v == nullptr; });
    }
  }

  // Exact capacity of at least nSize (negative counts as 0); never shrinks. An empty list does
  // not keep what owners wrote beyond its size.
  void PreAllocate(int32_t nSize) {
    if (nSize < 0) nSize = 0;
    if (!buffer || this->Capacity() < nSize) this->Reallocate(nSize, size >= 1);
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
    this->Trim();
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
};

}  // namespace korvo
