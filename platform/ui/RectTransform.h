#pragma once
// The rectangle of a UI object inside its parent's rectangle. It sits on the object next to its
// Transform and drives the Transform's local x/y: the anchors (fractions of the parent rect)
// and the size delta give the size, the anchored position places the pivot relative to the
// anchor reference point.
//
// The fields are plain data (authored in templates); after changing them in code call Apply()
// (the setters do), which re-places this object and every UI object below it. A root rect
// without a parent rect takes its canvas's screen size when it carries a Canvas, else a zero
// parent rect.

#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

class RectTransform : public engine::Component {
 public:
  engine::Vector2 anchorMin{0.5f, 0.5f};
  engine::Vector2 anchorMax{0.5f, 0.5f};
  engine::Vector2 pivot{0.5f, 0.5f};
  engine::Vector2 anchoredPosition;
  engine::Vector2 sizeDelta{100, 100};

  void SetAnchorMin(engine::Vector2 v);
  void SetAnchorMax(engine::Vector2 v);
  void SetPivot(engine::Vector2 v);
  void SetAnchoredPosition(engine::Vector2 v);
  void SetSizeDelta(engine::Vector2 v);

  // The rect in this object's local space (the pivot at the origin).
  engine::Rect rect() const;
  // The parent's rect in the parent's local space.
  engine::Rect parentRect() const;
  // Corners in world space: bottom-left, top-left, top-right, bottom-right.
  std::array<engine::Vector3, 4> GetWorldCorners() const;

  // Pushes the layout into the Transforms of this object and its UI descendants.
  void Apply();

  // The RectTransform of the parent object, or nullptr.
  RectTransform* parentRectTransform() const;

  // This object's Transform only (Apply does the whole subtree).
  void ApplyLayoutOfSelf();

 protected:
  void OnCreate() override { Apply(); }
};

}  // namespace ui
