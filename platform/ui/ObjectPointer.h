#pragma once
// Pointer-over-object dispatch for scene objects outside the UI (MouseHandler, PointerEvents.h).
// Each frame, once the input step has applied the frame's input, the pointer (the first touch
// when there is one, else the mouse) is cast as a ray from the main camera (the first enabled
// camera tagged "MainCamera"); the object under it is the one whose skinned mesh renderer's
// world bounds the ray enters nearest, within the far clip plane, on a layer the camera sees.
// The platform has no physics colliders: renderer bounds stand in for them, and an object
// without handlers still hides the ones behind it.
//
//   entered / left  when the object under the pointer changes (left first);
//   pressed         the primary button or a touch goes down: to the object under the pointer;
//   released        it goes up: to the object that took the press, wherever the pointer is.
//
// Handlers go to every active and enabled MouseHandler of the object, each checked for life just
// before its call. A frame without handlers anywhere does no ray work. Main thread only.

#include "platform/engine/Context.h"

namespace ui::detail {

struct ObjectPointerState;
engine::Owned<ObjectPointerState> NewObjectPointer();

}  // namespace ui::detail
