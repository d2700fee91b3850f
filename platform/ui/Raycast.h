#pragma once
// From screen pixels (x right, y up, origin bottom-left) to the UI: points in a rect's local
// space, and the topmost graphic under a point, which feeds the pointer entry points.
//
// `camera` is the canvas's event camera (Canvas::eventCamera): null for an overlay canvas,
// whose world units are screen pixels; else the screen point becomes the camera's ray, met
// with the rect's plane.

#include "platform/engine/Math.h"

namespace render {
class Camera;
}
namespace engine {
class SceneObject;
}

namespace ui {

class Graphic;
class RectTransform;

// False (local untouched) when the ray runs parallel to the rect's plane or meets it behind
// the camera.
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, engine::Vector2 screen,
                                        const render::Camera* camera, engine::Vector2& local);
bool RectangleContainsScreenPoint(const RectTransform& rect, engine::Vector2 screen,
                                  const render::Camera* camera);

// The raycast-target graphic drawn last (so on top) under `screen` in the canvases drawn in
// the last frame: a canvas of a higher sortingOrder wins, then the later drawn graphic. Null
// when none is hit.
Graphic* RaycastTopmost(engine::Vector2 screen);

}  // namespace ui
