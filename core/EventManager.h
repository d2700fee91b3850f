#pragma once
// The game's event bus: handlers subscribed to event names, each subscription with an owner, and
// emission by name with one argument of any type. One instance per engine context; main thread
// only.
//
// Owners are held weakly: a subscription whose owner, or whose owner component's scene object,
// has been destroyed is skipped and dropped, so a handler never runs for a destroyed owner. A
// handler of a component whose scene object is inactive in the hierarchy is skipped (and kept).
//
// Subscribing to or removing from the event being dispatched, from one of its handlers, stops
// that dispatch with InvalidOperation once the handler returns; other events' lists, offAll of an
// owner with no entry in the list and offAll() do not disturb it. A handler's exception ends the
// dispatch and reaches the caller of emit.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "platform/engine/Component.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/Ref.h"

namespace engine {
class SceneObject;
}

namespace korvo {

using EventHandler = engine::Delegate<void(const std::any&)>;

class EventListener {
 public:
  struct EventData {
    engine::Ref<engine::SceneObject> uObj;  // the owner component's object, when it is one
    bool hasObject = false;
    const void* obj = nullptr;                 // the owner's identity (most derived address)
    std::shared_ptr<engine::LifeToken> owner;  // its liveness
    EventHandler evt;
    bool dropped = false;  // owner gone: skipped, erased once no dispatch walks the list
  };

  // Appends a subscription of `handler` owned by `owner` (never null here).
  void Add(const engine::Trackable* owner, EventHandler handler);
  // Removes every subscription of the owner identity, keeping the others' order.
  void Remove(const void* owner);
  void onExcute(const std::any& eventParams);

  size_t Count() const;  // live subscriptions

 private:
  void Compact();

  std::vector<EventData> m_onEvents;
  uint64_t version_ = 0;  // bumped by Add and by a Remove that removed something
  int dispatching_ = 0;
};

class EventManager : public engine::Trackable, public Singleton<EventManager> {
 public:
  static EventManager& Instance() { return GetInstance(); }

  // Subscribes `listener` owned by `obj`, or by the bus when `obj` is null. An empty name logs
  // "event error！" and stores nothing.
  void on(std::string_view eventStr, EventHandler listener, const engine::Trackable* obj = nullptr);
  // Removes, from that event only, every subscription whose owner is the object the listener
  // was bound to (a listener bound to no object removes nothing).
  void off(std::string_view eventStr, const EventHandler& listener);
  void emit(std::string_view eventStr, const std::any& eventParams = {});
  // Every subscription of `obj`, under every name; empty lists stay.
  void offAll(const engine::Trackable* obj);
  // Every subscription of every name.
  void offAll();

  // Live subscriptions of one name (0 when it has no list).
  size_t Count(std::string_view eventStr) const;

 private:
  friend class engine::Context;
  EventManager() = default;

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::shared_ptr<EventListener> Find(std::string_view eventStr) const;

  // Lists are shared so that a dispatch keeps its list alive through offAll().
  std::unordered_map<std::string, std::shared_ptr<EventListener>, NameHash, std::equal_to<>>
      eventListenerDict;
};

// A scene component that uses the bus as itself and drops its subscriptions when destroyed.
// Subclasses overriding OnDestroyed call this one.
class EventEmitter : public engine::Component {
 public:
  void on(std::string_view eventStr, EventHandler listener);
  void off(std::string_view eventStr, const EventHandler& listener);
  void emit(std::string_view eventStr, const std::any& eventParams = {});

 protected:
  void OnDestroyed() override;
};

}  // namespace korvo
