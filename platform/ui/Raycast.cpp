/*
 * Finds the UI object under a screen point and hands it to the EventSystem as the target of a
 * press, move or release. A point is first mapped into a graphic's rect, then checked against that
 * rect's edges and the masks over it. No hit is kept between calls: each one walks the live
 * components again and reads the graphics its canvases drew.
 */
#include "platform/ui/Raycast.h"

#include <cmath>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Mask.h"
#include "platform/ui/RectTransform.h"

namespace ui {

using engine::Vector2;
using engine::Vector3;

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screen,
                                        const render::Camera* camera, Vector2& local) {
  const engine::Transform& t = rect.GetTransform();
  Vector3 world{screen.x, screen.y, 0};
  if (camera) {
    const render::Ray ray = camera->ScreenPointToRay(screen);
    const Vector3 normal = t.forward();
    const float along = Vector3::Dot(ray.direction, normal);
    // The value is the divisor below, so a ray almost at right angles to the normal has to stop
    // here.
    if (std::fabs(along) < 1e-6f) return false;
    const float distance = Vector3::Dot(t.position() - ray.origin, normal) / along;
    // Written as a negated test so that a NaN distance is refused together with a negative one.
    if (!(distance >= 0)) return false;
    world = ray.origin + ray.direction * distance;
  }
  const Vector3 p = t.InverseTransformPoint(world);
  // Counts as a miss, so the caller's point only ever receives finite numbers.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  local = {p.x, p.y};
  return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screen,
                                  const render::Camera* camera) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rect, screen, camera, local)) return false;
  const engine::Rect r = rect.rect();
  // All four edges are inclusive: a point on the shared edge of two touching rects lies in both.
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Graphic* RaycastTopmost(Vector2 screen) {
  Graphic* best = nullptr;
  int bestOrder = 0;
  for (engine::Component* c : engine::AllComponents(false)) {
    auto* canvas = dynamic_cast<Canvas*>(c);
    if (!canvas || !canvas->isActiveAndEnabled() || !canvas->isRootCanvas()) continue;
    // Only a canvas that was hit sets the bar. With orders 5, 3, 5 and a hit in the first, the
    // second is skipped and the third can still take over.
    if (best && canvas->sortingOrder < bestOrder) continue;
    const render::Camera* camera = canvas->eventCamera();
    const std::vector<Graphic*>& drawn = canvas->drawnGraphics();
    // Walks from the last drawn graphic back, so the first hit is this canvas's topmost and ends
    // the loop.
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
      Graphic* g = *it;
      if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
      const RectTransform* rt = g->GetComponent<RectTransform>();
      if (rt && RectangleContainsScreenPoint(*rt, screen, camera) &&
          InsideMasks(*g, screen, camera)) {
        // Equal orders: the canvas found later draws later, so on top.
        best = g;
        bestOrder = canvas->sortingOrder;
        break;
      }
    }
  }
  return best;
}

namespace {
engine::SceneObject* ObjectAt(Vector2 screen) {
  Graphic* g = RaycastTopmost(screen);
  return g ? &g->Object() : nullptr;
}
}  // namespace

namespace detail {
void CountPress();
}

void EventSystem::PointerDownAt(Vector2 screen, int pointerId) {
  if (engine::SceneObject* hit = ObjectAt(screen))
    PointerDown(*hit, screen, pointerId);
  else
    detail::CountPress();  // a press over nothing is still a press
}
void EventSystem::PointerMoveAt(Vector2 screen, int pointerId) {
  // Unlike a press, a move over nothing is still passed on, with a null object.
  PointerMove(ObjectAt(screen), screen, pointerId);
}
void EventSystem::PointerUpAt(Vector2 screen, int pointerId) {
  PointerUp(ObjectAt(screen), screen, pointerId);
}

}  // namespace ui
