#pragma once
// Completion subscribers of a handle or an operation: invoked in order, once. Add is the game
// code's fire-and-forget subscription (it stays until completion); Subscribe returns a token
// that unsubscribes when dropped.

#include <functional>
#include <utility>

#include "platform/engine/Event.h"

namespace assets {

class CompletionList {
 public:
  void Add(std::function<void()> fn) {
    if (fn) event_ += engine::Delegate<void()>(std::move(fn));
  }
  [[nodiscard]] engine::Subscription Subscribe(std::function<void()> fn) {
    return event_.Subscribe(std::move(fn));
  }
  void Clear() { event_.Clear(); }
  bool Empty() const { return event_.Empty(); }
  // Runs and drops every subscriber: completion fires once.
  void InvokeOnce() { event_.InvokeOnce(); }

 private:
  engine::Event<> event_;
};

}  // namespace assets
