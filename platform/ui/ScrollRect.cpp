#include "platform/ui/ScrollRect.h"

#include <algorithm>

#include "platform/engine/Transform.h"
#include "platform/ui/Canvas.h"

namespace ui {

float ScrollRect::UnitsPerPixel() const {
  const Canvas* canvas = Canvas::Of(Object());
  return canvas && canvas->scaleFactor > 0 ? 1 / canvas->scaleFactor : 1;
}

engine::Vector2 ScrollRect::Clamp(engine::Vector2 p) const {
  if (!clamped || !content) return p;
  const RectTransform* view = viewport ? viewport.Get() : GetComponent<RectTransform>();
  if (!view) return p;
  // How far the content may move from where it sits now and stay covering the view (or, when
  // smaller, stay inside it), measured in the view's space.
  const engine::Rect v = view->rect();
  const engine::Rect c = content->rect();
  const engine::Vector3 at = content->GetTransform().localPosition();
  const engine::Vector2 now = content->anchoredPosition;
  auto axis = [](float viewMin, float viewMax, float contentMin, float contentMax, float offset) {
    const float lo =
        contentMax - contentMin >= viewMax - viewMin ? viewMax - contentMax : viewMin - contentMin;
    const float hi =
        contentMax - contentMin >= viewMax - viewMin ? viewMin - contentMin : viewMax - contentMax;
    return std::clamp(offset, std::min(lo, hi), std::max(lo, hi));
  };
  // The content's rect in the view's space at the current position (parented under the view
  // or its child, unrotated and unscaled between them, as scroll views are built).
  const float cx = at.x + c.xMin(), cy = at.y + c.yMin();
  const float dx = axis(v.xMin(), v.xMax(), cx, cx + c.width, p.x - now.x);
  const float dy = axis(v.yMin(), v.yMax(), cy, cy + c.height, p.y - now.y);
  return {now.x + dx, now.y + dy};
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  if (!isActiveAndEnabled() || !content) return;
  dragging_ = true;
  pointerStart_ = data.pressPosition;  // the content follows the pointer from the press
  contentStart_ = content->anchoredPosition;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  if (!dragging_ || !isActiveAndEnabled() || !content) return;
  const float k = UnitsPerPixel();
  engine::Vector2 next = contentStart_;
  if (horizontal) next.x += (data.position.x - pointerStart_.x) * k;
  if (vertical) next.y += (data.position.y - pointerStart_.y) * k;
  next = Clamp(next);
  if (next == content->anchoredPosition) return;
  content->SetAnchoredPosition(next);
  onValueChanged.Invoke(next);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
  dragging_ = false;
}

}  // namespace ui
