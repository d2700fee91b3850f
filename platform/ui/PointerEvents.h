#pragma once
// Pointer events and the interfaces of the components that take them. A component takes an
// event by also deriving from the handler interface; the event goes to the nearest object,
// from the one under the pointer up through its ancestors, with an active and enabled handler.

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"

namespace ui {

// Pointer-over-object handlers of scene objects outside the UI, called by the engine for the
// object under the pointer (platform/ui/ObjectPointer.h): pressed, released, entered, left. The
// object under the pointer is the nearest renderer hit by the main camera's ray through the
// pointer.
class MouseHandler {
 public:
  virtual ~MouseHandler() = default;
  virtual void OnMouseDown() {}
  virtual void OnMouseUp() {}
  virtual void OnMouseEnter() {}
  virtual void OnMouseExit() {}
};

struct PointerEventData {
  int pointerId = 0;
  engine::Vector2 position;                          // screen pixels
  engine::Vector2 pressPosition;                     // where the press happened
  engine::Vector2 delta;                             // movement since the last event
  engine::Ref<engine::SceneObject> pointerEnter;     // the object under the pointer now
  engine::Ref<engine::SceneObject> rawPointerPress;  // the object that was under the press
  engine::Ref<engine::SceneObject> pointerPress;     // the object that took the press
  engine::Ref<engine::SceneObject> pointerDrag;      // the object that takes drags
  // The event camera of the pressed object's canvas (empty for an overlay canvas): screen
  // points of this press map into rects through it.
  engine::Ref<render::Camera> pressEventCamera;
  bool eligibleForClick = false;
  bool dragging = false;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& data) = 0;
};
class BeginDragHandler {
 public:
  virtual ~BeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;
};
class EndDragHandler {
 public:
  virtual ~EndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};

}  // namespace ui
