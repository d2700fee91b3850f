#pragma once
// A multicast event: handlers run in the order they were added.
//
// Handlers may add or remove handlers while the event runs. A handler added during a run first
// runs on the next one; a handler removed during a run is not called later in that run (so a
// handler may remove another one whose object is about to go away).

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Delegate.h"

namespace engine {

template <class... Args>
class Event {
 public:
  using Handler = Delegate<void(Args...)>;

  Event() = default;
  // A handler may destroy the event's owner while the event runs; the rest of that run is dropped.
  ~Event() { Clear(); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  Event& operator+=(Handler handler) {
    if (handler) slots_.push_back(std::make_shared<Slot>(Slot{std::move(handler), true}));
    return *this;
  }

  // Removes the most recently added handler equal to `handler`, if any.
  Event& operator-=(const Handler& handler) {
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
      if ((*it)->handler == handler) {
        (*it)->live = false;
        slots_.erase(std::next(it).base());
        break;
      }
    }
    return *this;
  }

  void Invoke(Args... args) const {
    if (slots_.empty()) return;
    const std::vector<std::shared_ptr<Slot>> snapshot = slots_;
    for (const auto& slot : snapshot) {
      if (slot->live) slot->handler(args...);
    }
  }

  void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

  bool Contains(const Handler& handler) const {
    for (const auto& slot : slots_) {
      if (slot->handler == handler) return true;
    }
    return false;
  }

  std::size_t Count() const { return slots_.size(); }
  bool Empty() const { return slots_.empty(); }

  void Clear() {
    for (auto& slot : slots_) slot->live = false;
    slots_.clear();
  }

 private:
  struct Slot {
    Handler handler;
    bool live;
  };

  std::vector<std::shared_ptr<Slot>> slots_;
};

}  // namespace engine
