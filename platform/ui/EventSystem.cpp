/*
 * Keeps one record per pointer that is down and turns presses, moves and releases into handler
 * calls. A press picks the pressed object and the drag object up front; moves and the release look
 * the record up by pointer id and return at once if there is none, so a press has to come first.
 * The records, the drag threshold and the press count belong to the current engine context.
 */
#include "platform/ui/EventSystem.h"

#include <map>
#include <vector>

#include "platform/engine/Context.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ObjectPointer.h"

namespace ui {
namespace detail {

struct EventSystemState {
  std::map<int, PointerEventData> pointers;
  float dragThreshold = 10;
  uint64_t presses = 0;
  engine::Owned<ObjectPointerState> objects = NewObjectPointer();  // scene objects' handlers
};

engine::Owned<EventSystemState> NewEventSystemState() {
  return engine::MakeOwned(new EventSystemState);
}

// Counts a press without routing it. PointerDown does its own counting, so using both for one
// press would add two.
void CountPress() {
  ++engine::Context::Current().uiEvents().presses;
}

}  // namespace detail

namespace {

using engine::SceneObject;

detail::EventSystemState& S() {
  return engine::Context::Current().uiEvents();
}

// Calls `fn` on every active and enabled T of `object`. A handler may destroy the object or
// other handlers, so each is checked for life just before its call.
template <class T, class F>
void Send(SceneObject* object, F&& fn) {
  if (!object) return;
  std::vector<engine::Ref<engine::Component>> targets;
  for (T* h : object->GetComponents<T>())
    if (auto* c = dynamic_cast<engine::Component*>(h)) targets.emplace_back(c);
  for (auto& ref : targets) {
    engine::Component* c = ref.Get();
    if (c && c->isActiveAndEnabled()) fn(*dynamic_cast<T*>(c));
  }
}

}  // namespace

float EventSystem::dragThreshold() {
  return S().dragThreshold;
}
void EventSystem::SetDragThreshold(float pixels) {
  // At 0 the first move after a press begins a drag, even one that covers no distance.
  S().dragThreshold = pixels < 0 ? 0 : pixels;
}

std::optional<PointerEventData> EventSystem::Pointer(int pointerId) {
  auto it = S().pointers.find(pointerId);
  if (it == S().pointers.end()) return std::nullopt;
  return it->second;
}

void EventSystem::ForgetPointers() {
  // No release or end-drag is sent; later moves and releases of these ids are ignored until they
  // are pressed again.
  S().pointers.clear();
}

uint64_t EventSystem::pressCount() {
  return S().presses;
}

void EventSystem::PointerDown(SceneObject& hit, engine::Vector2 position, int pointerId) {
  ++S().presses;
  PointerEventData& d = S().pointers[pointerId];
  d = PointerEventData{};
  d.pointerId = pointerId;
  d.position = d.pressPosition = position;
  d.pointerEnter = engine::Ref<SceneObject>(hit);
  d.rawPointerPress = engine::Ref<SceneObject>(hit);
  d.eligibleForClick = true;
  if (const Canvas* canvas = Canvas::Of(hit))
    if (render::Camera* camera = canvas->eventCamera()) d.pressEventCamera = *camera;
  SceneObject* press = FindHandlerObject<PointerDownHandler>(&hit);
  if (press) {
    d.pointerPress = engine::Ref<SceneObject>(press);
    Send<PointerDownHandler>(press, [&](PointerDownHandler& h) { h.OnPointerDown(d); });
  } else if (SceneObject* click = FindHandlerObject<PointerClickHandler>(&hit)) {
    d.pointerPress = engine::Ref<SceneObject>(click);
  }
  // Looked up apart from the press, so the two can differ: a button inside a draggable list is
  // pressed while the list gets the drag.
  if (SceneObject* drag = FindHandlerObject<DragHandler>(&hit))
    d.pointerDrag = engine::Ref<SceneObject>(drag);
}

void EventSystem::PointerMove(SceneObject* over, engine::Vector2 position, int pointerId) {
  auto it = S().pointers.find(pointerId);
  if (it == S().pointers.end()) return;
  PointerEventData& d = it->second;
  d.delta = position - d.position;
  d.position = position;
  d.pointerEnter = engine::Ref<SceneObject>(over);
  SceneObject* drag = d.pointerDrag.Get();
  if (!drag) return;
  // Measured from the press point, not the last move. With the threshold at 10, a press at (100,
  // 100) moved to (106, 108) is exactly 10 away and begins the drag; that same move then also
  // sends OnDrag.
  if (!d.dragging && engine::Vector2::Distance(position, d.pressPosition) >= S().dragThreshold) {
    d.dragging = true;
    // Stays cleared for the rest of the press, so dragging away and back does not click.
    d.eligibleForClick = false;
    Send<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.OnBeginDrag(d); });
  }
  // The drag object is fetched again because OnBeginDrag may have destroyed it; Send ignores null.
  if (d.dragging) Send<DragHandler>(d.pointerDrag.Get(), [&](DragHandler& h) { h.OnDrag(d); });
}

void EventSystem::PointerUp(SceneObject* over, engine::Vector2 position, int pointerId) {
  auto it = S().pointers.find(pointerId);
  if (it == S().pointers.end()) return;
  PointerEventData d = it->second;  // handlers may start a new press on this pointer
  S().pointers.erase(it);
  d.delta = position - d.position;
  d.position = position;
  d.pointerEnter = engine::Ref<SceneObject>(over);
  SceneObject* press = d.pointerPress.Get();
  Send<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.OnPointerUp(d); });
  press = d.pointerPress.Get();  // the release handler may have destroyed it
  // If the pressed object handles only pointer-down and an ancestor handles clicks, the two differ
  // and no click is sent.
  if (press && d.eligibleForClick && over &&
      FindHandlerObject<PointerClickHandler>(over) == press) {
    Send<PointerClickHandler>(press, [&](PointerClickHandler& h) { h.OnPointerClick(d); });
  }
  if (d.dragging)
    Send<EndDragHandler>(d.pointerDrag.Get(), [&](EndDragHandler& h) { h.OnEndDrag(d); });
}

void EventSystem::Click(SceneObject& hit, engine::Vector2 position, int pointerId) {
  // The press handler may destroy the object; the release then gets null and cannot click.
  engine::Ref<SceneObject> keep(hit);
  PointerDown(hit, position, pointerId);
  PointerUp(keep.Get(), position, pointerId);
}

}  // namespace ui
