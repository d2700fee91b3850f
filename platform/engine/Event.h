#pragma once
// A multicast event: handlers run in the order they were added.
//
// The platform subscribes with Subscribe, which returns a move-only Subscription: dropping it
// unsubscribes, so a subscriber's lifetime is its subscription's. Game classes that remove a
// handler by naming it again use += and -= with a Delegate (equal delegates find each other).
//
// Handlers may add or remove handlers while the event runs. A handler added during a run first
// runs on the next one; a handler removed during a run is not called later in that run (so a
// handler may remove another one whose object is about to go away).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Delegate.h"

namespace engine {

namespace detail {

class SubscriberList {
 public:
  virtual ~SubscriberList() = default;
  virtual void Remove(uint64_t id) = 0;
  virtual bool Has(uint64_t id) const = 0;
};

}  // namespace detail

// One handler's place in an event; unsubscribes when dropped or when Unsubscribe is called.
// Outliving the event is fine (then there is nothing left to remove).
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::SubscriberList> list, uint64_t id)
      : list_(std::move(list)), id_(id) {}
  Subscription(Subscription&& o) noexcept
      : list_(std::move(o.list_)), id_(std::exchange(o.id_, 0)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Unsubscribe();
      list_ = std::move(o.list_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Unsubscribe(); }

  void Unsubscribe() {
    if (auto list = list_.lock(); list && id_ != 0) list->Remove(id_);
    list_.reset();
    id_ = 0;
  }
  // Still subscribed to an event that still exists.
  bool active() const {
    auto list = list_.lock();
    return list && id_ != 0 && list->Has(id_);
  }

 private:
  std::weak_ptr<detail::SubscriberList> list_;
  uint64_t id_ = 0;
};

template <class... Args>
class Event {
 public:
  using Handler = Delegate<void(Args...)>;

  Event() = default;
  // A handler may destroy the event's owner while the event runs; the rest of that run is dropped.
  ~Event() { Clear(); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  Subscription Subscribe(std::function<void(Args...)> fn) {
    if (!fn) return {};
    uint64_t id = ++list_->lastId;
    list_->slots.push_back(std::make_shared<Slot>(Handler(std::move(fn)), id));
    return Subscription(list_, id);
  }

  Event& operator+=(Handler handler) {
    if (handler) list_->slots.push_back(std::make_shared<Slot>(std::move(handler), 0));
    return *this;
  }

  // Removes the most recently added handler equal to `handler`, if any.
  Event& operator-=(const Handler& handler) {
    auto& slots = list_->slots;
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
      if ((*it)->handler == handler) {
        (*it)->live = false;
        slots.erase(std::next(it).base());
        break;
      }
    }
    return *this;
  }

  void Invoke(Args... args) const {
    if (list_->slots.empty()) return;
    // The list outlives a handler that destroys this event. A dispatch that is not nested in
    // another one of this event reuses the list's snapshot buffer, so a steady frame's events
    // allocate nothing.
    const std::shared_ptr<List> list = list_;
    if (list->dispatching) {
      const std::vector<std::shared_ptr<Slot>> snapshot = list->slots;
      for (const auto& slot : snapshot) {
        if (slot->live) slot->handler(args...);
      }
      return;
    }
    struct Dispatch {
      List& l;
      explicit Dispatch(List& list) : l(list) {
        l.dispatching = true;
        l.snapshot = l.slots;
      }
      ~Dispatch() {
        l.snapshot.clear();
        l.dispatching = false;
      }
    } dispatch(*list);
    for (size_t i = 0; i < list->snapshot.size(); ++i) {
      const Slot& slot = *list->snapshot[i];
      if (slot.live) slot.handler(args...);
    }
  }

  void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

  // Runs every handler once and drops them all (a completion). The run goes on when a handler
  // destroys the event's owner; handlers added meanwhile stay for a later run.
  void InvokeOnce(Args... args) {
    std::vector<std::shared_ptr<Slot>> slots = std::move(list_->slots);
    list_->slots.clear();
    for (const auto& slot : slots) {
      if (slot->live) slot->handler(args...);
    }
  }

  bool Contains(const Handler& handler) const {
    for (const auto& slot : list_->slots) {
      if (slot->handler == handler) return true;
    }
    return false;
  }

  std::size_t Count() const { return list_->slots.size(); }
  bool Empty() const { return list_->slots.empty(); }

  void Clear() {
    for (auto& slot : list_->slots) slot->live = false;
    list_->slots.clear();
  }

 private:
  struct Slot {
    Slot(Handler h, uint64_t i) : handler(std::move(h)), id(i) {}
    Handler handler;
    uint64_t id;  // 0 for handlers added with +=
    bool live = true;
  };

  struct List : detail::SubscriberList {
    std::vector<std::shared_ptr<Slot>> slots;
    std::vector<std::shared_ptr<Slot>> snapshot;  // of the dispatch running, capacity kept
    bool dispatching = false;
    uint64_t lastId = 0;
    void Remove(uint64_t id) override {
      for (auto it = slots.begin(); it != slots.end(); ++it) {
        if ((*it)->id == id) {
          (*it)->live = false;
          slots.erase(it);
          return;
        }
      }
    }
    bool Has(uint64_t id) const override {
      for (const auto& slot : slots)
        if (slot->id == id) return true;
      return false;
    }
  };

  std::shared_ptr<List> list_ = std::make_shared<List>();
};

}  // namespace engine
