#pragma once
// A value between minValue and maxValue (whole numbers optionally), shown by stretching the
// fill rect from the left edge and placing the handle rect; onValueChanged runs for changes
// made through SetValue (and by dragging), not for SetValueWithoutNotify.

#include "platform/engine/Ref.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/WidgetEvent.h"

namespace ui {

class Slider : public Selectable, public DragHandler {
 public:
  Slider() = default;
  Slider(const Slider&) = default;

  engine::Ref<RectTransform> fillRect;
  engine::Ref<RectTransform> handleRect;
  WidgetEvent<float> onValueChanged;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return whole_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool on);

  float value() const { return value_; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  // Dragging across the slider's rect sets the value from the horizontal movement.
  void OnDrag(PointerEventData& data) override;

 protected:
  void OnCreate() override;

 private:
  float Clamp(float v) const;
  void Set(float v, bool notify);
  void UpdateVisuals();

  float min_ = 0, max_ = 1;
  bool whole_ = false;
  float value_ = 0;
};

}  // namespace ui
