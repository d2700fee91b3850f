#pragma once
// Natural-order string comparison ("file2" before "file10"), used to order lists by name.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Exceptions.h"

namespace korvo {

// The string-comparer interface: negative, 0 or positive as x sorts before, with or after y.
class IStringComparer {
 public:
  virtual ~IStringComparer() = default;
  virtual int Compare(std::string_view x, std::string_view y) = 0;
};

// The algorithm; NaturalSortComparer<T> only adds the typed face.
class NaturalSortComparerBase : public IStringComparer {
 public:
  explicit NaturalSortComparerBase(bool inAscendingOrder = true) : isAscending(inAscendingOrder) {}

  // Spaces are dropped, then digit runs are compared by value (when they fit an int32) and other
  // parts as text in the global locale's collation order. A string with fewer parts sorts later.
  int Compare(std::string_view x, std::string_view y) override;
  // Drops the cache of split strings.
  void Dispose();

  // The parts a string splits into: text, digit run, text, ... (a digit run at either end leaves
  // an empty part there).
  static std::vector<std::string> Split(std::string_view text);

  bool isAscending;
  std::unordered_map<std::string, std::vector<std::string>> table;

 private:
  const std::vector<std::string>& Parts(std::string_view text);
};

template <typename T>
class NaturalSortComparer : public NaturalSortComparerBase {
 public:
  explicit NaturalSortComparer(bool inAscendingOrder = true)
      : NaturalSortComparerBase(inAscendingOrder) {}

  using NaturalSortComparerBase::Compare;  // the string comparison

  // The typed comparison is not provided; compare through IStringComparer.
  int Compare(const T&, const T&) {
    throw NotImplemented("NaturalSortComparer<T>::Compare is not implemented");
  }
};

}  // namespace korvo
