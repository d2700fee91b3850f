#pragma once
// An array list with a public backing array whose particular service is ToApproximateArray: the
// contents in a cached array of power-of-two length (17 cache levels), so code that must pass
// whole arrays can do so repeatedly without allocating. Unlike BetterList it clears every slot it
// vacates, ToArray hands out the untrimmed backing array, and IndexOf matches objects by identity.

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

#include "containers/SharedArray.h"

namespace korvo {

template <class T>
class BufferedList {
 public:
  // An ordering object: Compare(a, b) < 0 when a sorts first.
  class Comparer {
   public:
    virtual ~Comparer() = default;
    virtual int Compare(const T& a, const T& b) const = 0;
  };

  SharedArray<T> buffer;
  int32_t size = 0;

  int32_t Capacity() const { return ArrayLength(buffer); }
  int32_t Count() const { return size; }

  T& operator[](int32_t i) {
    assert(buffer && i >= 0 && i < Capacity());
    return (*buffer)[static_cast<size_t>(i)];
  }
  const T& operator[](int32_t i) const {
    assert(buffer && i >= 0 && i < Capacity());
    return (*buffer)[static_cast<size_t>(i)];
  }

  void Add(T item) {
    if (!buffer || size == Capacity()) Allocate();
    (*buffer)[static_cast<size_t>(size++)] = std::move(item);
  }

  void Insert(int32_t index, T item) {
    if (!buffer || size == Capacity()) Allocate();
    T* d = buffer->data();
    if (index >= 0 && index < size) {
      for (int32_t i = size; i > index; --i) d[i] = std::move(d[i - 1]);
      d[index] = std::move(item);
    } else {
      d[size] = std::move(item);
    }
    ++size;
  }

  // Pointer elements match by identity (the pointer), value elements component by component.
  int32_t IndexOf(const T& item) const {
    if (!buffer) return -1;
    const T* d = buffer->data();
    for (int32_t i = 0; i < size; ++i) {
      if (d[i] == item) return i;
    }
    return -1;
  }
  bool Contains(const T& item) const { return buffer && IndexOf(item) != -1; }
  bool Remove(const T& item) {
    int32_t i = IndexOf(item);
    if (i == -1) return false;
    RemoveAt(i);
    return true;
  }
  void RemoveAt(int32_t index) {
    if (index >= 0 && index < size && buffer) Shift(index, -1);
  }

  template <class Pred>
  int32_t RemoveAll(Pred&& pred) {
    if (!buffer || size == 0) return 0;
    // An empty predicate (a null function pointer or an empty std::function) removes nothing.
    if constexpr (std::is_pointer_v<std::remove_cvref_t<Pred>> ||
                  requires { typename std::remove_cvref_t<Pred>::result_type; }) {
      if (!pred) return 0;
    }
    T* d = buffer->data();
    int32_t removed = 0;
    for (int32_t i = 0; i < size; ++i) {
      if (pred(d[i])) {
        ++removed;
      } else if (removed > 0) {
        d[i - removed] = std::move(d[i]);
      }
    }
    for (int32_t i = size - removed; i < size; ++i) d[i] = T{};
    size -= removed;
    return removed;
  }

  T Pop() {
    if (!buffer || size == 0) return T{};
    T& slot = (*buffer)[static_cast<size_t>(--size)];
    T v = std::move(slot);
    slot = T{};
    return v;
  }

  void Clear() {
    if (size > 0) std::fill_n(buffer->begin(), size, T{});
    size = 0;
  }

  // Drops the array; the approximate-array cache stays.
  void Release() {
    size = 0;
    buffer.reset();
  }

  // Capacity of at least max(numberOfElements, size, 32), raised to a power of two when it grows.
  // Targets above 2^30 are limited to 2^30 (the next power of two would not fit an int32).
  void MakeLargerThan(int32_t numberOfElements) {
    int32_t target = std::max({numberOfElements, size, kMinimumBufferSize});
    target = std::min(target, int32_t{1} << 30);
    if (!buffer || Capacity() < target) {
      Resize(static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(target))));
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
  static constexpr int32_t kMinimumBufferSize = 32;
  static constexpr int kApproximateBufferLevels = 17;
  using Cache = std::array<SharedArray<T>, kApproximateBufferLevels>;

  void Allocate() {
    int32_t cap = Capacity();
    int32_t next = !buffer ? kMinimumBufferSize : (cap > INT32_MAX / 2 ? INT32_MAX : cap * 2);
    Resize(std::max(next, kMinimumBufferSize));
  }

  // A new array of n slots keeping every old slot.
  void Resize(int32_t n) {
    auto fresh = MakeSharedArray<T>(n);
    if (buffer) {
      std::copy_n(buffer->begin(), std::min(buffer->size(), fresh->size()), fresh->begin());
    }
    buffer = std::move(fresh);
  }

  // Moves the tail from `start` by `delta` slots (delta < 0 closes a gap and clears what it
  // vacates).
  void Shift(int32_t start, int32_t delta) {
    T* d = buffer->data();
    if (delta < 0) start -= delta;
    if (start < size) {
      if (delta < 0) {
        for (int32_t i = start; i < size; ++i) d[i + delta] = std::move(d[i]);
      } else {
        for (int32_t i = size - 1; i >= start; --i) d[i + delta] = std::move(d[i]);
      }
    }
    size += delta;
    if (delta < 0) {
      for (int32_t i = size; i < size - delta; ++i) d[i] = T{};
    }
  }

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
