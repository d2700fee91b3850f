#pragma once
// RectMask2D: graphics below its object show only inside its rect. The clipping is done on the
// vertices when a graphic rebuilds (triangles cut against the mask's rect in the graphic's own
// space, attributes interpolated), so masked graphics need no stencil or shader support;
// nested masks intersect. A graphic is rebuilt when the mask's rect in its space changes, and
// pointer hits outside the mask do not reach it. Rotated masks clip by the rect's bounds.

#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/VertexHelper.h"

namespace render {
class Camera;
}

namespace ui {

class Graphic;

class RectMask2D : public engine::Component {
 protected:
  void OnEnable() override { MarkChildrenDirty(); }
  void OnDisable() override { MarkChildrenDirty(); }

 private:
  void MarkChildrenDirty();
};

// The intersection of the enabled masks above `graphic`, in its local space; nothing when no
// mask is above it.
std::optional<engine::Rect> ClipRectFor(const Graphic& graphic);
// Cuts the triangles of `vh` to `clip` (into `scratch`, then swapped in).
void ClipVertices(VertexHelper& vh, engine::Rect clip, VertexHelper& scratch);
// Whether a screen point lies inside every enabled mask above `graphic`.
bool InsideMasks(const Graphic& graphic, engine::Vector2 screen, const render::Camera* camera);

}  // namespace ui
