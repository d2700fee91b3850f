#pragma once
// A dictionary that enumerates its entries in insertion order; replacing the value of a present
// key leaves the key in its place. Lookups go through an ordered index (keys need `<`).

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace korvo {

template <class K, class V>
class OrderedDictionary {
 public:
  using Entry = std::pair<K, V>;

  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Clear() {
    entries_.clear();
    index_.clear();
  }

  // Adds the entry, or replaces the value of a present key (which keeps its place).
  void Set(K key, V value) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added) {
      entries_.emplace_back(std::move(key), std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }

  const V* Find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool ContainsKey(const K& key) const { return index_.count(key) != 0; }

  bool Remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& [k, i] : index_) {
      if (i > at) --i;
    }
    return true;
  }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  std::map<K, size_t> index_;
};

}  // namespace korvo
