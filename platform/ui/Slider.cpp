/*
 * Clamps each new value, stores it and mirrors it into the fill and handle rects. Set() redraws
 * before it notifies, so a listener finds the rects already matching the value. Dragging is
 * relative: an event's movement is added to the current position.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace ui {

float Slider::Clamp(float v) const {
  if (std::isnan(v)) v = min_;
  // The ends may be reversed, for instance while minValue is set and maxValue is not yet;
  // std::clamp needs them in order.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (whole_) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  v = Clamp(v);
  // Redraws even for the same value, since the range may have changed: 5 sits at 0.5 in 0..10 but
  // at 0.25 in 0..20.
  if (v == value_) {
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) {
  Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
  Set(v, false);
}

void Slider::SetMinValue(float v) {
  min_ = v;
  Set(value_, true);
}
void Slider::SetMaxValue(float v) {
  max_ = v;
  Set(value_, true);
}
void Slider::SetWholeNumbers(bool on) {
  whole_ = on;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  // Equal ends would divide by zero.
  if (min_ == max_) return 0;
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
  if (std::isnan(t)) return;
  SetValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::OnDrag(PointerEventData& data) {
  if (!IsInteractable()) return;
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  float width = rt->rect().width;
  if (width <= 0) return;
  SetNormalizedValue(normalizedValue() + data.delta.x / width);
}

void Slider::OnCreate() {
  value_ = Clamp(value_);
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  float t = normalizedValue();
  if (RectTransform* fill = fillRect.Get()) {
    // Only the horizontal anchors are driven; the authored vertical ones are kept.
    fill->anchorMin = {0, fill->anchorMin.y};
    fill->anchorMax = {t, fill->anchorMax.y};
    fill->Apply();
  }
  if (RectTransform* handle = handleRect.Get()) {
    handle->anchorMin = {t, handle->anchorMin.y};
    handle->anchorMax = {t, handle->anchorMax.y};
    handle->Apply();
  }
}

}  // namespace ui
