#pragma once
// A scroll view: dragging over it moves its content rect by the pointer's movement (in canvas
// units), on the axes it allows. With clamping, the content cannot be pulled past the
// viewport's edges (the viewport is its own rect unless set). The three drag handlers may be
// called directly with forwarded event data (a button inside the view forwards its drags).

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/WidgetEvent.h"

namespace ui {

class ScrollRect : public engine::Component,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler {
 public:
  ScrollRect() = default;
  ScrollRect(const ScrollRect&) = default;

  engine::Ref<RectTransform> content;
  engine::Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  bool clamped = true;
  WidgetEvent<engine::Vector2> onValueChanged;  // the content's anchored position

  bool dragging() const { return dragging_; }

  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;

 private:
  float UnitsPerPixel() const;
  engine::Vector2 Clamp(engine::Vector2 position) const;

  bool dragging_ = false;
  engine::Vector2 pointerStart_;
  engine::Vector2 contentStart_;
};

}  // namespace ui
