#pragma once
// An on/off switch: a click flips isOn while interactable; the check graphic is enabled while
// on; onValueChanged runs for every change through SetIsOn or a click.

#include "platform/engine/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/WidgetEvent.h"

namespace ui {

class Toggle : public Selectable, public PointerClickHandler {
 public:
  Toggle() = default;
  Toggle(const Toggle&) = default;

  engine::Ref<Graphic> graphic;
  WidgetEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void OnPointerClick(PointerEventData& data) override;

 protected:
  void OnCreate() override { UpdateGraphic(); }

 private:
  void UpdateGraphic();
  bool isOn_ = true;
};

}  // namespace ui
