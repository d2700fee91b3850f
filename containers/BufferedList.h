#pragma once
// An array list with a public backing array whose particular service is ToApproximateArray: the
// contents in a cached array of power-of-two length (17 cache levels), so code that must pass
// whole arrays can do so repeatedly without allocating. Unlike BetterList it clears every slot it
// vacates, ToArray hands out the untrimmed backing array, IndexOf matches objects by identity, and
// Release keeps the approximate-array cache. Growth and removal are the shared list core.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/ListCore.h"
#include "containers/SharedArray.h"

namespace korvo {

template <class T>
class BufferedList : public detail::ListCore<T> {
  using Core = detail::ListCore<T>;

 public:
  // An ordering object: Compare(a, b) < 0 when a sorts first.
  class Comparer {
   public:
    virtual ~Comparer() = default;
    virtual int Compare(const T& a, const T& b) const = 0;
  };

  using Core::buffer;
  using Core::size;

  int32_t Count() const { return size; }

  // Pointer elements match by identity (the pointer), value elements component by component.
  int32_t IndexOf(const T& item) const { return this->Find(item); }

  template <class Pred>
  int32_t RemoveAll(Pred&& pred) {
    if (!buffer || size == 0) return 0;
    // An empty predicate (a null function pointer or an empty std::function) removes nothing.
    if constexpr (std::is_pointer_v<std::remove_cvref_t<Pred>> ||
                  requires { typename std::remove_cvref_t<Pred>::result_type; }) {
      if (!pred) return 0;
    }
    return this->RemoveWhere(pred);
  }

  void Clear() {
    if (size > 0) std::fill_n(buffer->begin(), size, T{});
    size = 0;
  }

  // Capacity of at least max(numberOfElements, size, 32), raised to a power of two when it grows.
  // Targets above 2^30 are limited to 2^30 (the next power of two would not fit an int32).
  void MakeLargerThan(int32_t numberOfElements) {
    int32_t target = std::max({numberOfElements, size, Core::kMinimumCapacity});
    target = std::min(target, int32_t{1} << 30);
    if (!buffer || this->Capacity() < target) {
      this->Reallocate(static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(target))), true);
    }
  }

  // The backing array itself: no copy, no trimming.
  SharedArray<T> ToArray() const { return buffer; }

  // The elements in a cached array of length 2^level (level = bit length of size - 1, at least
  // 1), its tail reset to defaults. The next call at the same level overwrites it. Above 65,536
  // elements it is the backing array.
  SharedArray<T> ToApproximateArray() {
    if (size <= 0) return nullptr;
    int level = std::max(1, static_cast<int>(std::bit_width(static_cast<uint32_t>(size - 1))));
    if (level >= kApproximateBufferLevels) return ToArray();
    if (!approximateBuffers) approximateBuffers = std::make_unique<Cache>();
    SharedArray<T>& slot = (*approximateBuffers)[static_cast<size_t>(level)];
    if (!slot) slot = MakeSharedArray<T>(int32_t{1} << level);
    std::copy_n(buffer->begin(), size, slot->begin());
    std::fill(slot->begin() + size, slot->end(), T{});
    return slot;
  }

  // Sort with an ordering object. A stable merge sort: it fixes no order the caller could rely
  // on beyond the comparer's, and it stays within the range whatever the comparer answers.
  void Sort(const Comparer& comparer) {
    if (!buffer) return;
    MergeSort([&](const T& a, const T& b) { return comparer.Compare(a, b) < 0; });
  }
  // Natural order; only for element types that have one.
  void Sort() requires requires(const T& a) { a < a; }
  {
    if (!buffer) return;
    MergeSort([](const T& a, const T& b) { return a < b; });
  }
  // Stable bubble sort; comparison(earlier, later) > 0 exchanges.
  template <class Cmp>
  requires std::is_invocable_r_v<int, Cmp, const T&, const T&>
  void Sort(Cmp&& comparison) {
    if (!buffer) return;
    detail::BubbleSortFullPasses(buffer->data(), size, std::forward<Cmp>(comparison));
  }

  // Live iteration: `buffer` and `size` are read afresh at every step.
  using Enumerator = detail::LiveEnumerator<BufferedList, T>;
  Enumerator begin() const { return Enumerator(this); }
  std::default_sentinel_t end() const { return {}; }
  Enumerator GetEnumerator() const { return Enumerator(this); }

 private:
  static constexpr int kApproximateBufferLevels = 17;
  using Cache = std::array<SharedArray<T>, kApproximateBufferLevels>;

  template <class Less>
  void MergeSort(Less less) {
    T* d = buffer->data();
    const int32_t n = size;
    if (n < 2) return;
    std::vector<T> tmp(static_cast<size_t>(n));
    for (int32_t width = 1; width < n; width *= 2) {
      for (int32_t lo = 0; lo < n; lo += 2 * width) {
        int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
        int32_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi)
          tmp[k++] = less(d[j], d[i]) ? std::move(d[j++]) : std::move(d[i++]);
        while (i < mid) tmp[k++] = std::move(d[i++]);
        while (j < hi) tmp[k++] = std::move(d[j++]);
      }
      std::move(tmp.begin(), tmp.begin() + n, d);
    }
  }

  std::unique_ptr<Cache> approximateBuffers;
};

}  // namespace korvo
