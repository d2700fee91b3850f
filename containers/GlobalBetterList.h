#pragma once
// The plainer array list offered to the game logic, in the global namespace. Public `buffer` and
// `size` like the HUD's list (korvo::BetterList); every index is guarded, it has IndexOf, and its
// sort starts each pass just below the previous pass's first exchange. No lock.
//
// The two lists share a name: code that says `using namespace korvo;` must qualify which one it
// means (`::BetterList` or `korvo::BetterList`).

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "containers/SharedArray.h"

template <class T>
class BetterList {
 public:
  // Positive when left sorts after right.
  using CompareFunc = std::function<int(T left, T right)>;

  korvo::SharedArray<T> buffer;
  int32_t size = 0;

  int32_t Capacity() const { return korvo::ArrayLength(buffer); }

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
    T* d = buffer->data();
    if (index >= 0 && index < size) {
      for (int32_t i = size; i > index; --i) d[i] = std::move(d[i - 1]);
      d[index] = std::move(item);
    } else {
      d[size] = std::move(item);
    }
    ++size;
  }

  bool Contains(const T& item) const { return IndexOf(item) >= 0; }

  int32_t IndexOf(const T& item) const {
    if (!buffer) return -1;
    const T* d = buffer->data();
    for (int32_t i = 0; i < size; ++i) {
      if (d[i] == item) return i;
    }
    return -1;
  }

  bool Remove(const T& item) {
    int32_t i = IndexOf(item);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }

  void RemoveAt(int32_t index) {
    if (index < 0 || !buffer || index >= size) return;
    T* d = buffer->data();
    --size;
    for (int32_t i = index; i < size; ++i) d[i] = std::move(d[i + 1]);
    d[size] = T{};
  }

  T Pop() {
    if (!buffer || size == 0) return T{};
    T& slot = (*buffer)[static_cast<size_t>(--size)];
    T v = std::move(slot);
    slot = T{};
    return v;
  }

  void Clear() { size = 0; }

  void Release() {
    size = 0;
    buffer.reset();
  }

  // Trims the array to `size` and returns it; the list keeps using that very array.
  korvo::SharedArray<T> ToArray() {
    if (size <= 0) {
      buffer.reset();
      size = 0;
    } else if (size < Capacity()) {
      auto fresh = korvo::MakeSharedArray<T>(size);
      std::copy_n(buffer->begin(), size, fresh->begin());
      buffer = std::move(fresh);
    }
    return buffer;
  }

  // Stable bubble sort; comparer(buffer[i], buffer[i + 1]) > 0 exchanges. Each pass starts two
  // slots below the previous pass's first exchange. Stops after `size` passes at most, so a
  // comparer that is positive both ways cannot loop forever.
  template <class Cmp>
  void Sort(Cmp&& comparer) {
    if (!buffer) return;
    T* d = buffer->data();
    int32_t start = 0;
    const int32_t max = size - 1;
    bool changed = true;
    for (int32_t pass = 0; changed && start < max && pass < size; ++pass) {
      changed = false;
      for (int32_t i = start; i < max; ++i) {
        if (comparer(d[i], d[i + 1]) > 0) {
          std::swap(d[i], d[i + 1]);
          changed = true;
        } else if (!changed) {
          start = i == 0 ? 0 : i - 1;
        }
      }
    }
  }

  // Live iteration: `buffer` and `size` are read afresh at every step.
  using Enumerator = korvo::detail::LiveEnumerator<BetterList, T>;
  Enumerator begin() const { return Enumerator(this); }
  std::default_sentinel_t end() const { return {}; }
  Enumerator GetEnumerator() const { return Enumerator(this); }

 private:
  void AllocateMore() {
    int32_t cap = Capacity();
    int32_t next = !buffer ? 32 : (cap > INT32_MAX / 2 ? INT32_MAX : cap * 2);
    if (next < 32) next = 32;
    auto fresh = korvo::MakeSharedArray<T>(next);
    if (buffer && size >= 1) std::copy(buffer->begin(), buffer->end(), fresh->begin());
    buffer = std::move(fresh);
  }
};
