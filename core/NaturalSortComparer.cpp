/*
 * Orders strings so that embedded numbers compare by value. Compare fetches the split form of both
 * strings through Parts, which keeps it in table so that a sort splits a repeated string only
 * once, and the first differing pair of parts decides the result. Dispose empties that table;
 * results do not depend on it.
 */
#include "core/NaturalSortComparer.h"

#include <cstdint>
#include <locale>
#include <optional>

namespace korvo {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Value of a part made only of decimal digits that fits an int32.
std::optional<int32_t> AsInt32(const std::string& part) {
  if (part.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : part) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value is at most INT32_MAX before the next multiplication and
    // the int64 cannot overflow, however long the run is.
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

int CultureCompare(const std::string& a, const std::string& b) {
  const auto& collate = std::use_facet<std::collate<char>>(std::locale());
  const int r = collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace

std::vector<std::string> NaturalSortComparerBase::Split(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ') compact.push_back(c);
  }
  // Text sits at even indexes and digit runs at odd ones: "a12b" gives "a", "12", "b", and "7"
  // gives "", "7", "". Compare relies on this to pair text with text and numbers with numbers.
  std::vector<std::string> parts(1);
  size_t i = 0;
  while (i < compact.size()) {
    if (IsDigit(compact[i])) {
      size_t end = i;
      while (end < compact.size() && IsDigit(compact[end])) ++end;
      parts.emplace_back(compact, i, end - i);
      parts.emplace_back();
      i = end;
    } else {
      parts.back().push_back(compact[i++]);
    }
  }
  return parts;
}

const std::vector<std::string>& NaturalSortComparerBase::Parts(std::string_view text) {
  std::string key(text);
  auto it = table.find(key);
  if (it == table.end()) it = table.emplace(key, Split(text)).first;
  return it->second;
}

int NaturalSortComparerBase::Compare(std::string_view x, std::string_view y) {
  if (x == y) return 0;
  const int sign = isAscending ? 1 : -1;
  // References into the cache stay valid across inserts (node-based map).
  const std::vector<std::string>& px = Parts(x);
  const std::vector<std::string>& py = Parts(y);
  for (size_t i = 0; i < px.size() && i < py.size(); ++i) {
    if (px[i] == py[i]) continue;
    const auto ix = AsInt32(px[i]);
    const auto iy = AsInt32(py[i]);
    int r;
    if (ix && iy) {
      r = *ix < *iy ? -1 : (*ix > *iy ? 1 : 0);
    } else {
      // Digit runs also come here when either one exceeds an int32; they then compare as text.
      r = CultureCompare(px[i], py[i]);
    }
    return sign * r;
  }
  if (px.size() < py.size()) return sign * 1;
  if (px.size() > py.size()) return sign * -1;
  return 0;
}

void NaturalSortComparerBase::Dispose() {
  table.clear();
  table.rehash(0);
}

}  // namespace korvo
