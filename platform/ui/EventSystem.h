#pragma once
// Routes pointer input to UI components. The entry points take the object under the pointer
// (the ...At forms find it with the hit test of drawn graphics, ui::RaycastTopmost; tests and
// tools may name it directly):
//   PointerDown(hit)  the press goes to the nearest pointer-down handler (or, without one, the
//                     nearest click handler), which becomes the pressed object;
//   PointerMove(over) past the drag threshold a drag begins on the nearest drag handler of the
//                     press, later moves go to it;
//   PointerUp(over)   the pressed object gets the release; a click fires on it only when the
//                     release is over the pressed object (the nearest click handler of `over` is
//                     the pressed object) and no drag happened.
// Several pointers (touches) are tracked by id. Main thread only.

#include <cstdint>
#include <optional>

#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

class EventSystem {
 public:
  static void PointerDown(engine::SceneObject& hit, engine::Vector2 position = {},
                          int pointerId = 0);
  static void PointerMove(engine::SceneObject* over, engine::Vector2 position, int pointerId = 0);
  static void PointerUp(engine::SceneObject* over, engine::Vector2 position = {},
                        int pointerId = 0);
  // The same, at a screen point (pixels, origin bottom-left): the object is the topmost
  // raycast-target graphic drawn there. A press over nothing is ignored.
  static void PointerDownAt(engine::Vector2 screen, int pointerId = 0);
  static void PointerMoveAt(engine::Vector2 screen, int pointerId = 0);
  static void PointerUpAt(engine::Vector2 screen, int pointerId = 0);
  // Press and release on the same object.
  static void Click(engine::SceneObject& hit, engine::Vector2 position = {}, int pointerId = 0);

  // Presses seen so far in this context, over a UI object or not: a component that must react
  // to any press (a popup that closes) compares it between frames.
  static uint64_t pressCount();

  // Pixels the pointer must move from the press before a drag begins.
  static float dragThreshold();
  static void SetDragThreshold(float pixels);

  // The state of a pointer that is down, if any.
  static std::optional<PointerEventData> Pointer(int pointerId = 0);
  // Forgets every pointer (scene changes).
  static void ForgetPointers();

  // The nearest object from `start` up whose active and enabled components include a T.
  template <class T>
  static engine::SceneObject* FindHandlerObject(engine::SceneObject* start) {
    for (engine::SceneObject* o = start; o; o = o->Parent())
      for (T* h : o->GetComponents<T>())
        if (auto* c = dynamic_cast<engine::Component*>(h); c && c->isActiveAndEnabled()) return o;
    return nullptr;
  }
};

}  // namespace ui
