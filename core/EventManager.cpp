/*
 * Delivers events by name: the manager maps each name to a shared list, and the list calls its
 * handlers in subscription order. An entry holds the handler with its owner's identity, life token
 * and, for a component, scene object; the dispatch checks these before each call. Entries found
 * dead are only marked during a walk and erased when the outermost walk ends. EventEmitter
 * subscribes with itself as owner, which lets its OnDestroyed remove its entries from all lists at
 * once.
 */
#include "core/EventManager.h"

#include <algorithm>

#include "core/Exceptions.h"
#include "core/GameLog.h"
#include "platform/engine/SceneObject.h"

namespace korvo {
namespace {

const void* IdentityOf(const engine::Trackable* owner) {
  // A dynamic_cast to a void pointer gives the start of the most derived object, so one owner
  // compares equal whichever base class pointer it came through.
  return dynamic_cast<const void*>(owner);
}

}  // namespace

// ---- EventListener ------------------------------------------------------------------------------

void EventListener::Add(const engine::Trackable* owner, EventHandler handler) {
  EventData data;
  data.obj = IdentityOf(owner);
  data.owner = owner->lifeToken();
  if (const auto* component = dynamic_cast<const engine::Component*>(owner)) {
    data.uObj = engine::Ref<engine::SceneObject>(&component->Object());
    data.hasObject = true;
  }
  data.evt = std::move(handler);
  m_onEvents.push_back(std::move(data));
  ++version_;
}

void EventListener::Remove(const void* owner) {
  bool removed = false;
  // Walking backwards keeps the indexes still to be visited valid after an erase.
  for (size_t i = m_onEvents.size(); i-- > 0;) {
    // A dropped entry is left for Compact and does not count as a removal, so it never bumps
    // version_ and stops a running dispatch.
    if (m_onEvents[i].obj == owner && !m_onEvents[i].dropped) {
      m_onEvents.erase(m_onEvents.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  if (removed) ++version_;
}

size_t EventListener::Count() const {
  return static_cast<size_t>(std::count_if(m_onEvents.begin(), m_onEvents.end(),
                                           [](const EventData& d) { return !d.dropped; }));
}

void EventListener::Compact() {
  std::erase_if(m_onEvents, [](const EventData& d) { return d.dropped; });
}

void EventListener::onExcute(const std::any& eventParams) {
  // The guard's destructor also runs when a handler throws, keeping dispatching_ balanced. Only
  // the outermost walk compacts, because erasing earlier would shift the indexes of the walks
  // around it.
  struct Walk {
    EventListener& list;
    explicit Walk(EventListener& l) : list(l) { ++list.dispatching_; }
    ~Walk() {
      if (--list.dispatching_ == 0) list.Compact();
    }
  } walk(*this);
  const uint64_t version = version_;
  for (size_t i = 0; i < m_onEvents.size(); ++i) {
    EventData& entry = m_onEvents[i];
    if (entry.dropped) continue;
    // The shared life token can be read after its owner is gone. hasObject tells an owner that
    // never had a scene object from one whose object was destroyed; uObj is empty in both cases.
    if (!entry.owner->alive || (entry.hasObject && !entry.uObj)) {
      entry.dropped = true;  // marked only: the walk (and any outer one) keeps its places
      continue;
    }
    if (entry.hasObject && !entry.uObj->activeInHierarchy()) continue;
    EventHandler handler = entry.evt;  // the entry may move while the handler runs
    handler(eventParams);
    // Tested right after the handler, before entry or the index is used again, since an Add or
    // Remove may have moved the entries. A nested emit of the same event leaves version_ alone and
    // is allowed.
    if (version_ != version) {
      throw InvalidOperation("the subscriptions of an event changed during its dispatch");
    }
  }
}

// ---- EventManager -------------------------------------------------------------------------------

std::shared_ptr<EventListener> EventManager::Find(std::string_view eventStr) const {
  auto it = eventListenerDict.find(eventStr);
  return it == eventListenerDict.end() ? nullptr : it->second;
}

void EventManager::on(std::string_view eventStr, EventHandler listener,
                      const engine::Trackable* obj) {
  if (eventStr.empty()) {
    GameLog::Error("event error！");
    return;
  }
  auto it = eventListenerDict.find(eventStr);
  if (it == eventListenerDict.end()) {
    it = eventListenerDict.emplace(std::string(eventStr), std::make_shared<EventListener>()).first;
  }
  it->second->Add(obj != nullptr ? obj : this, std::move(listener));
}

void EventManager::off(std::string_view eventStr, const EventHandler& listener) {
  if (listener.Target() == nullptr) return;
  if (auto list = Find(eventStr)) list->Remove(listener.Target());
}

void EventManager::emit(std::string_view eventStr, const std::any& eventParams) {
  if (auto list = Find(eventStr)) list->onExcute(eventParams);
}

void EventManager::offAll(const engine::Trackable* obj) {
  if (obj == nullptr) return;
  const void* identity = IdentityOf(obj);
  for (auto& [name, list] : eventListenerDict) list->Remove(identity);
}

void EventManager::offAll() {
  eventListenerDict.clear();
}

size_t EventManager::Count(std::string_view eventStr) const {
  auto list = Find(eventStr);
  return list ? list->Count() : 0;
}

// ---- EventEmitter -------------------------------------------------------------------------------

void EventEmitter::on(std::string_view eventStr, EventHandler listener) {
  EventManager::Instance().on(eventStr, std::move(listener), this);
}

void EventEmitter::off(std::string_view eventStr, const EventHandler& listener) {
  EventManager::Instance().off(eventStr, listener);
}

void EventEmitter::emit(std::string_view eventStr, const std::any& eventParams) {
  EventManager::Instance().emit(eventStr, eventParams);
}

void EventEmitter::OnDestroyed() {
  EventManager::Instance().offAll(this);
}

}  // namespace korvo
