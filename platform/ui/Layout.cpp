/*
 * Runs the layout pass over a subtree of rects, with the size queries, the fitter and the row or
 * column group it drives. For each axis CalculateInputs lets elements work out sizes from the
 * leaves up, then Control lets controllers write rects from the root down. A group joins the two
 * halves through total_: CalcAlongAxis stores its sums there and SetChildrenAlongAxis divides the
 * rect by them, so the first must run before the second on the same axis. Both read children
 * through ChildSizes, which asks LayoutUtility for the winning values of controlled axes.
 */
#include "platform/ui/Layout.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/RectTransform.h"

namespace ui {

namespace {

float Axis(engine::Vector2 v, int axis) {
  return axis == 0 ? v.x : v.y;
}
void SetAxis(engine::Vector2& v, int axis, float value) {
  (axis == 0 ? v.x : v.y) = value;
}
float RectSize(const RectTransform& rect, int axis) {
  const engine::Rect r = rect.rect();
  return axis == 0 ? r.width : r.height;
}

// The winning opinion of the object's active elements: the highest priority that has one (a
// value >= 0), the largest value among equals.
template <class Get>
float Property(const RectTransform& rect, Get get, float none) {
  float best = none;
  int bestPriority = -1000000;
  bool found = false;
  rect.Object().ForEachComponent<ILayoutElement>([&](ILayoutElement& e) {
    auto* c = dynamic_cast<engine::Component*>(&e);
    if (c && !c->isActiveAndEnabled()) return;
    const float v = get(e);
    // The negated test also skips NaN, which a plain v < 0 would let through.
    if (!(v >= 0)) return;
    const int p = e.layoutPriority();
    // The first opinion is taken whatever its priority. Widths of 50 at priority 1 and 80 at
    // priority 0 give 50; both at priority 0 give 80.
    if (!found || p > bestPriority) {
      best = v;
      bestPriority = p;
      found = true;
    } else if (p == bestPriority) {
      best = std::max(best, v);
    }
  });
  return best;
}

// A disabled LayoutElement has no say, so its object stays in the group.
bool IgnoresLayout(const RectTransform& rect) {
  const LayoutElement* e = rect.GetComponent<LayoutElement>();
  return e && e->isActiveAndEnabled() && e->ignoreLayout;
}

// Places the child's near edge at pos on one axis and leaves the other axis alone. The two anchors
// coincide on this axis, so sizeDelta is the size itself; a null size keeps the current one. With
// pos 10, size 100 and pivot 0.5, the anchored position is 60 for x and -60 for y.
void SetChildAlongAxis(RectTransform& rect, int axis, float pos, const float* size) {
  // Anchored to the parent's top-left corner: x grows right, y grows down from the top.
  engine::Vector2 anchorMin = rect.anchorMin, anchorMax = rect.anchorMax;
  engine::Vector2 sizeDelta = rect.sizeDelta, anchored = rect.anchoredPosition;
  SetAxis(anchorMin, axis, axis == 0 ? 0.0f : 1.0f);
  SetAxis(anchorMax, axis, axis == 0 ? 0.0f : 1.0f);
  if (size) SetAxis(sizeDelta, axis, *size);
  const float s = Axis(sizeDelta, axis);
  const float pivot = Axis(rect.pivot, axis);
  SetAxis(anchored, axis, axis == 0 ? pos + s * pivot : -pos - s * (1 - pivot));
  if (anchorMin == rect.anchorMin && anchorMax == rect.anchorMax && sizeDelta == rect.sizeDelta &&
      anchored == rect.anchoredPosition)
    return;
  rect.anchorMin = anchorMin;
  rect.anchorMax = anchorMax;
  rect.sizeDelta = sizeDelta;
  rect.anchoredPosition = anchored;
  rect.Apply();
}

// Inputs bottom-up (children before their parent), for one axis.
void CalculateInputs(RectTransform& rect, int axis) {
  engine::Transform& t = rect.GetTransform();
  for (int i = 0; i < t.childCount(); ++i) {
    engine::SceneObject& child = t.GetChild(i)->Object();
    if (!child.activeInHierarchy()) continue;
    if (RectTransform* r = child.GetComponent<RectTransform>()) CalculateInputs(*r, axis);
  }
  // Comes after the children because a group here sums sizes that nested groups have just stored.
  rect.Object().ForEachComponent<ILayoutElement>([axis](ILayoutElement& e) {
    auto* c = dynamic_cast<engine::Component*>(&e);
    if (c && !c->isActiveAndEnabled()) return;
    if (axis == 0)
      e.CalculateLayoutInputHorizontal();
    else
      e.CalculateLayoutInputVertical();
  });
}

// Controllers top-down: the object's own fitters first (they size the rect the groups then
// fill), then its other controllers, then the children.
void Control(RectTransform& rect, int axis) {
  auto run = [axis](ILayoutController& c) {
    if (axis == 0)
      c.SetLayoutHorizontal();
    else
      c.SetLayoutVertical();
  };
  auto enabled = [](ILayoutController& c) {
    auto* comp = dynamic_cast<engine::Component*>(&c);
    return !comp || comp->isActiveAndEnabled();
  };
  rect.Object().ForEachComponent<ILayoutController>([&](ILayoutController& c) {
    if (enabled(c) && dynamic_cast<ContentSizeFitter*>(&c)) run(c);
  });
  rect.Object().ForEachComponent<ILayoutController>([&](ILayoutController& c) {
    if (enabled(c) && !dynamic_cast<ContentSizeFitter*>(&c)) run(c);
  });
  engine::Transform& t = rect.GetTransform();
  // Children go last, since a nested group divides the size this object's controllers have just
  // set.
  for (int i = 0; i < t.childCount(); ++i) {
    engine::SceneObject& child = t.GetChild(i)->Object();
    if (!child.activeInHierarchy()) continue;
    if (RectTransform* r = child.GetComponent<RectTransform>()) Control(*r, axis);
  }
}

}  // namespace

// Subtracts the part of the size that the anchors already supply. With a parent 200 wide, anchors
// 0 and 1 and a wanted size of 150, sizeDelta becomes -50; with equal anchors it is simply 150.
void SetSizeWithCurrentAnchors(RectTransform& rect, int axis, float size) {
  const engine::Rect parent = rect.parentRect();
  const float parentSize = axis == 0 ? parent.width : parent.height;
  engine::Vector2 sizeDelta = rect.sizeDelta;
  SetAxis(sizeDelta, axis,
          size - parentSize * (Axis(rect.anchorMax, axis) - Axis(rect.anchorMin, axis)));
  if (sizeDelta == rect.sizeDelta) return;
  rect.SetSizeDelta(sizeDelta);
}

namespace LayoutUtility {

float GetMinSize(const RectTransform& rect, int axis) {
  return Property(
      rect, [axis](ILayoutElement& e) { return axis == 0 ? e.minWidth() : e.minHeight(); }, 0);
}

float GetPreferredSize(const RectTransform& rect, int axis) {
  const float preferred = Property(
      rect,
      [axis](ILayoutElement& e) { return axis == 0 ? e.preferredWidth() : e.preferredHeight(); },
      0);
  // A minimum of 60 with a preferred size of 0 yields 60, so callers can interpolate from minimum
  // to preferred without going backwards.
  return std::max(GetMinSize(rect, axis), preferred);
}

float GetFlexibleSize(const RectTransform& rect, int axis) {
  return Property(
      rect,
      [axis](ILayoutElement& e) { return axis == 0 ? e.flexibleWidth() : e.flexibleHeight(); }, 0);
}

}  // namespace LayoutUtility

void ContentSizeFitter::SetLayoutHorizontal() {
  Fit(0, horizontalFit);
}
void ContentSizeFitter::SetLayoutVertical() {
  Fit(1, verticalFit);
}

// Reads sizes that CalculateInputs refreshed for this axis. A mode other than Unconstrained or
// MinSize counts as PreferredSize.
void ContentSizeFitter::Fit(int axis, FitMode mode) {
  RectTransform* rect = GetComponent<RectTransform>();
  if (!rect || mode == FitMode::Unconstrained) return;
  const float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                              : LayoutUtility::GetPreferredSize(*rect, axis);
  SetSizeWithCurrentAnchors(*rect, axis, size);
}

// Measuring and placing both iterate through here; if they visited different children, total_
// would not match the rects being placed.
template <class F>
void HorizontalOrVerticalLayoutGroup::ForEachChild(F&& fn) const {
  engine::Transform& t = GetTransform();
  for (int i = 0; i < t.childCount(); ++i) {
    engine::SceneObject& child = t.GetChild(i)->Object();
    if (!child.activeInHierarchy()) continue;
    RectTransform* r = child.GetComponent<RectTransform>();
    if (r && !IgnoresLayout(*r)) fn(*r);
  }
}

// A child whose size the group does not control reports its present sizeDelta as both minimum and
// preferred, so it cannot shrink. Force expand raises flexible to at least 1, which gives even a
// child with no flexible size a share of the spare room.
HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::ChildSizes(
    const RectTransform& child, int axis) const {
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  Sizes s;
  if (!control) {
    s.min = s.preferred = Axis(child.sizeDelta, axis);
  } else {
    s.min = LayoutUtility::GetMinSize(child, axis);
    s.preferred = LayoutUtility::GetPreferredSize(child, axis);
    s.flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  if (expand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis) {
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  // True on the axis across the group's direction: the width of a column or the height of a row.
  // There the largest child decides; along the direction the children add up.
  const bool alongOther = vertical_ != (axis == 1);
  Sizes total{pad, pad, 0};
  int count = 0;
  ForEachChild([&](RectTransform& child) {
    const Sizes s = ChildSizes(child, axis);
    if (alongOther) {
      total.min = std::max(s.min + pad, total.min);
      total.preferred = std::max(s.preferred + pad, total.preferred);
      total.flexible = std::max(s.flexible, total.flexible);
    } else {
      total.min += s.min + spacing;
      total.preferred += s.preferred + spacing;
      total.flexible += s.flexible;
    }
    ++count;
  });
  // Each child added one spacing, but gaps lie only between children. Preferred sizes 50 and 30
  // with padding 20 and spacing 10 give 20 + 60 + 40 - 10 = 110.
  if (!alongOther && count > 0) {
    total.min -= spacing;
    total.preferred -= spacing;
  }
  total.preferred = std::max(total.min, total.preferred);
  total_[axis] = total;
}

// Turns childAlignment into 0, 0.5 or 1, the column from a % 3 and the row from a / 3, and shifts
// by that share of the surplus. For width 200, padding 10 on each side, content 80 and alignment
// 4, the result is 10 + 100 * 0.5 = 60. A negative surplus moves the start back, so centred
// content overflows evenly.
float HorizontalOrVerticalLayoutGroup::StartOffset(int axis, float requiredWithoutPadding) const {
  const RectTransform* rect = GetComponent<RectTransform>();
  const float required = requiredWithoutPadding +
                         static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const float available = rect ? RectSize(*rect, axis) : 0;
  const float surplus = available - required;
  const int a = std::clamp(childAlignment, 0, 8);
  const float alignment =
      axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * alignment;
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis) {
  RectTransform* rect = GetComponent<RectTransform>();
  if (!rect) return;
  const float size = RectSize(*rect, axis);
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const int a = std::clamp(childAlignment, 0, 8);
  const float alignment =
      axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
  const bool alongOther = vertical_ != (axis == 1);
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  if (alongOther) {
    const float inner = size - pad;
    ForEachChild([&](RectTransform& child) {
      // A flexible child fills the inner size, others stop at their preferred size, and neither
      // goes below its minimum. With size 100, padding 20 and preferred 50, that is 80 or 50. The
      // inner max keeps the upper bound from falling under the lower one, which std::clamp
      // requires.
      const Sizes s = ChildSizes(child, axis);
      const float required =
          std::clamp(inner, s.min, std::max(s.min, s.flexible > 0 ? size : s.preferred));
      const float start = StartOffset(axis, required);
      if (control) {
        SetChildAlongAxis(child, axis, start, &required);
      } else {
        const float offset = (required - Axis(child.sizeDelta, axis)) * alignment;
        SetChildAlongAxis(child, axis, start + offset, nullptr);
      }
    });
    return;
  }
  const Sizes total = total_[axis];
  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float flexibleMultiplier = 0;
  // Room beyond the preferred total goes to flexible children by weight, or to alignment when
  // there are none. With no padding or spacing, size 300, preferred sizes 50 and 100 and weights 1
  // and 2, the multiplier is 50 and the children get 100 and 200.
  const float surplus = size - total.preferred;
  if (surplus > 0) {
    if (total.flexible == 0)
      pos = StartOffset(axis, total.preferred - pad);
    else if (total.flexible > 0)
      flexibleMultiplier = surplus / total.flexible;
  }
  // Between the minimum and preferred totals, all children grow by the same fraction: size 100
  // between 60 and 140 gives 0.5. Below the minimum total it stays 0 and the children overflow.
  // The inequality test avoids dividing by zero.
  float lerp = 0;
  if (total.min != total.preferred)
    lerp = std::clamp((size - total.min) / (total.preferred - total.min), 0.0f, 1.0f);
  ForEachChild([&](RectTransform& child) {
    const Sizes s = ChildSizes(child, axis);
    const float childSize = s.min + (s.preferred - s.min) * lerp + s.flexible * flexibleMultiplier;
    if (control) {
      SetChildAlongAxis(child, axis, pos, &childSize);
    } else {
      // An uncontrolled child keeps its size and is aligned within its slot: 40 wide in a slot of
      // 100, centred, moves by 30.
      const float offset = (childSize - Axis(child.sizeDelta, axis)) * alignment;
      SetChildAlongAxis(child, axis, pos + offset, nullptr);
    }
    // Advances by the slot, not the child's own size, so the sum matches total_.
    pos += childSize + spacing;
  });
}

// Finish one axis before measuring the next. The pass starts at rect and never climbs, so groups
// above it are not updated.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& rect) {
  for (int axis = 0; axis < 2; ++axis) {
    CalculateInputs(rect, axis);
    Control(rect, axis);
  }
}

}  // namespace ui
