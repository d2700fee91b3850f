/*
 * Works out a UI rect's size from its anchors and its parent's rect, and writes its position into
 * the Transform. Sizes are not stored: rect() climbs through parentRect() on each call until a
 * canvas or a missing parent rect ends the chain. Positions are stored, so they stay as they were
 * until Apply() walks the subtree again.
 */
#include "platform/ui/RectTransform.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Canvas.h"

namespace ui {

using engine::Rect;
using engine::Vector2;
using engine::Vector3;

RectTransform* RectTransform::parentRectTransform() const {
  engine::SceneObject* parent = Object().Parent();
  return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Rect RectTransform::parentRect() const {
  if (RectTransform* p = parentRectTransform()) return p->rect();
  if (const Canvas* c = GetComponent<Canvas>(); c && c->renderMode != RenderMode::WorldSpace) {
    // A screen-space root canvas: its own rect is the screen, so the "parent" is the screen too.
    Vector2 s = c->size();
    return Rect(-s.x / 2, -s.y / 2, s.x, s.y);
  }
  // With a zero parent the anchors drop out: sizeDelta alone is the size and anchoredPosition
  // alone the place.
  return Rect();
}

Rect RectTransform::rect() const {
  if (const Canvas* c = GetComponent<Canvas>();
      c && c->renderMode != RenderMode::WorldSpace && c->isRootCanvas()) {
    Vector2 s = c->size();
    // Anchors and sizeDelta have no say here; the pivot only shifts the origin.
    return Rect(-pivot.x * s.x, -pivot.y * s.y, s.x, s.y);
  }
  Rect pr = parentRect();
  // A parent 800 wide, anchors 0.25 and 0.75 and a sizeDelta of -20 give 800 * 0.5 - 20 = 380.
  // With equal anchors sizeDelta is the whole width.
  float w = pr.width * (anchorMax.x - anchorMin.x) + sizeDelta.x;
  float h = pr.height * (anchorMax.y - anchorMin.y) + sizeDelta.y;
  return Rect(-pivot.x * w, -pivot.y * h, w, h);
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  Rect r = rect();
  const engine::Transform& t = GetTransform();
  return {t.TransformPoint({r.xMin(), r.yMin(), 0}), t.TransformPoint({r.xMin(), r.yMax(), 0}),
          t.TransformPoint({r.xMax(), r.yMax(), 0}), t.TransformPoint({r.xMax(), r.yMin(), 0})};
}

void RectTransform::ApplyLayoutOfSelf() {
  if (const Canvas* c = GetComponent<Canvas>(); c && c->isRootCanvas())
    return;  // placed by its mode
  Rect pr = parentRect();
  // The anchor reference point: the point of the anchor box that the pivot is measured from.
  float refX = pr.xMin() + pr.width * (anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x);
  // In either axis, a parent from -100 to 100 with anchors 0.2 and 0.6 and pivot 0.5 gives -100 +
  // 200 * 0.4 = -20.
  float refY = pr.yMin() + pr.height * (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y);
  engine::Transform& t = GetTransform();
  Vector3 p = t.localPosition();
  Vector3 next{refX + anchoredPosition.x, refY + anchoredPosition.y, p.z};
  // Layout owns x and y and carries z over. A settled position is not written again.
  if (!(next == p)) t.SetLocalPosition(next);
}

namespace {
// Pre-order, inactive objects included, without allocating (a canvas re-places every frame).
void ApplyTree(engine::SceneObject& o) {
  // An object without a RectTransform is not placed, but its children are still visited.
  if (RectTransform* rt = o.GetComponent<RectTransform>()) rt->ApplyLayoutOfSelf();
  engine::Transform& t = o.GetTransform();
  for (int i = 0; i < t.childCount(); ++i) ApplyTree(t.GetChild(i)->Object());
}
}  // namespace

void RectTransform::Apply() {
  ApplyTree(Object());
}

void RectTransform::SetAnchorMin(Vector2 v) {
  anchorMin = v;
  Apply();
}
void RectTransform::SetAnchorMax(Vector2 v) {
  anchorMax = v;
  Apply();
}
void RectTransform::SetPivot(Vector2 v) {
  pivot = v;
  Apply();
}
void RectTransform::SetAnchoredPosition(Vector2 v) {
  anchoredPosition = v;
  Apply();
}
void RectTransform::SetSizeDelta(Vector2 v) {
  sizeDelta = v;
  Apply();
}

}  // namespace ui
