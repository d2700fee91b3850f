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

#include "containers/ListCore.h"
#include "containers/SharedArray.h"

template <class T>
class BetterList : public korvo::detail::ListCore<T> {
  using Core = korvo::detail::ListCore<T>;

 public:
  // Positive when left sorts after right.
  using CompareFunc = std::function<int(T left, T right)>;

  using Core::buffer;
  using Core::size;

  int32_t IndexOf(const T& item) const { return this->Find(item); }

  void Clear() { size = 0; }

  // Trims the array to `size` and returns it; the list keeps using that very array.
  korvo::SharedArray<T> ToArray() {
    this->Trim();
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
};
