#pragma once
// Completion subscribers of a handle or an operation: ids for removal, invoked in order from a
// snapshot so a subscriber may add or remove others while they run.

#include <functional>
#include <utility>
#include <vector>

namespace assets {

class CompletionList {
 public:
  int Add(std::function<void()> fn) {
    items_.emplace_back(++lastId_, std::move(fn));
    return lastId_;
  }
  void Remove(int id) {
    std::erase_if(items_, [id](const auto& item) { return item.first == id; });
  }
  void Clear() { items_.clear(); }
  bool Empty() const { return items_.empty(); }
  // Runs and drops every subscriber: completion fires once.
  void InvokeOnce() {
    auto items = std::move(items_);
    items_.clear();
    for (auto& item : items) item.second();
  }

 private:
  std::vector<std::pair<int, std::function<void()>>> items_;
  int lastId_ = 0;
};

}  // namespace assets
