#pragma once
// A growable array with private storage, shaped like a vector and extended with the id-table
// operations of the atlas registry: GrowSet stores at any index and lengthens the array to reach
// it, FindNextNull finds the next free (null) slot. Growth 0 -> 16, then doubling; reserve and
// GrowSet allocate exactly what they are asked. Main thread only.
//
// Slots past the length keep whatever they held (FastClear leaves every reference in place), so
// a GrowSet into storage that is already large enough exposes them; Clear drops the storage.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "containers/SharedArray.h"

namespace korvo {

template <class Ty>
class CMyArray {
 public:
  template <class TParam>
  using custom_compare = std::function<int(Ty, Ty, TParam)>;

  // Exact capacity of at least nSize; only the first `length` elements move to new storage.
  bool reserve(int32_t nSize) {
    if (Capacity() < nSize) {
      std::vector<Ty> fresh(static_cast<size_t>(nSize));
      std::move(m_pData.begin(), m_pData.begin() + m_nLeng, fresh.begin());
      m_pData = std::move(fresh);
    }
    return true;
  }

  void Clear() {
    std::vector<Ty>().swap(m_pData);
    m_nLeng = 0;
  }
  void FastClear() { m_nLeng = 0; }
  void ClearAnSetNull() {
    for (int32_t i = 0; i < m_nLeng; ++i) m_pData[static_cast<size_t>(i)] = Ty{};
    m_nLeng = 0;
  }

  int32_t size() const { return m_nLeng; }
  int32_t Capacity() const { return static_cast<int32_t>(m_pData.size()); }
  bool IsValid(int32_t nIndex) const { return nIndex >= 0 && nIndex < m_nLeng; }

  void push_back(Ty value) {
    Grow();
    m_pData[static_cast<size_t>(m_nLeng++)] = std::move(value);
  }
  void push_front(Ty value) {
    Grow();
    std::move_backward(m_pData.begin(), m_pData.begin() + m_nLeng, m_pData.begin() + m_nLeng + 1);
    m_pData[0] = std::move(value);
    ++m_nLeng;
  }

  // Bounded by the capacity, not by the length.
  Ty& operator[](int32_t nIndex) {
    assert(nIndex >= 0 && nIndex < Capacity());
    return m_pData[static_cast<size_t>(nIndex)];
  }
  // Get and Set check the capacity: outside it Get gives the default value and Set does nothing.
  Ty Get(int32_t nIndex) const {
    return nIndex >= 0 && nIndex < Capacity() ? m_pData[static_cast<size_t>(nIndex)] : Ty{};
  }
  void Set(int32_t nIndex, Ty value) {
    if (nIndex >= 0 && nIndex < Capacity()) m_pData[static_cast<size_t>(nIndex)] = std::move(value);
  }

  // Slot 0 of the storage, also when the length is 0 (the default value without storage).
  Ty front() const { return Get(0); }
  // The last element; the default value when the array is empty.
  Ty back() const { return m_nLeng > 0 ? m_pData[static_cast<size_t>(m_nLeng - 1)] : Ty{}; }

  void Remove(int32_t nIndex) {
    if (!IsValid(nIndex)) return;
    std::move(m_pData.begin() + nIndex + 1, m_pData.begin() + m_nLeng, m_pData.begin() + nIndex);
    m_pData[static_cast<size_t>(--m_nLeng)] = Ty{};
  }
  void pop_front() { Remove(0); }
  void pop_back() { Remove(m_nLeng - 1); }

  // Stores value at nIndex, lengthening the array to reach it; the gap slots are not written.
  void GrowSet(int32_t nIndex, Ty value) {
    if (nIndex < 0 || nIndex == INT32_MAX) return;  // INT32_MAX + 1 would not be a length
    if (nIndex >= m_nLeng) {
      reserve(nIndex + 1);
      m_nLeng = nIndex + 1;
    }
    m_pData[static_cast<size_t>(nIndex)] = std::move(value);
  }

  // First null slot from nIndex (a negative index counts as 0); the length when none is null.
  int32_t FindNextNull(int32_t nIndex) const {
    for (int32_t i = nIndex < 0 ? 0 : nIndex; i < m_nLeng; ++i) {
      if (IsNullElement(m_pData[static_cast<size_t>(i)])) return i;
    }
    return m_nLeng;
  }

  // A copy of the elements; null when the array is empty.
  SharedArray<Ty> ToArray() const {
    if (m_nLeng == 0) return nullptr;
    return std::make_shared<std::vector<Ty>>(m_pData.begin(), m_pData.begin() + m_nLeng);
  }

  // Stable bubble sort; cmp(later, earlier) < 0 exchanges. True when anything moved.
  template <class Cmp>
  bool Sort(Cmp&& cmp) {
    return detail::BubbleSortShrinking(m_pData.data(), m_nLeng, std::forward<Cmp>(cmp));
  }
  // Stable bubble sort with an extra argument; comparer(earlier, later, param) > 0 exchanges.
  template <class Cmp, class TParam>
  bool Sort(Cmp&& comparer, const TParam& param) {
    return detail::BubbleSortFullPasses(
        m_pData.data(), m_nLeng, [&](const Ty& a, const Ty& b) { return comparer(a, b, param); });
  }

 private:
  void Grow() {
    if (m_nLeng < Capacity()) return;
    int32_t cap = Capacity();
    reserve(cap == 0 ? 16 : (cap > INT32_MAX / 2 ? INT32_MAX : cap * 2));
  }

  std::vector<Ty> m_pData;
  int32_t m_nLeng = 0;
};

}  // namespace korvo
