#pragma once
// An on/off switch: a click flips isOn while interactable; the check graphic is enabled while
// on; onValueChanged runs for every change through SetIsOn or a click.
//
// A ToggleGroup makes its toggles exclusive: one turning on turns the others off, and unless
// allowSwitchOff is set a click does not turn the group's last toggle off.

#include <vector>

#include "platform/engine/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/WidgetEvent.h"

namespace ui {

class ToggleGroup;
void RegisterTypes();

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

  // The group this toggle belongs to; none by default.
  ToggleGroup* group() const { return group_.Get(); }
  void SetGroup(ToggleGroup* group);

 protected:
  void OnCreate() override;

 private:
  friend void RegisterTypes();  // the authored "group" field
  void UpdateGraphic();
  bool isOn_ = true;
  engine::Ref<ToggleGroup> group_;
};

class ToggleGroup : public engine::Component {
 public:
  ToggleGroup() = default;
  // A copy has the settings; its members are the copied toggles that name it, as they join.
  ToggleGroup(const ToggleGroup& o) : engine::Component(o), allowSwitchOff(o.allowSwitchOff) {}

  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;

 private:
  friend class Toggle;
  void Add(Toggle& toggle);
  void Remove(Toggle& toggle);
  void TurnOthersOff(const Toggle& on);

  std::vector<engine::Ref<Toggle>> toggles_;  // members in the order they joined
};

}  // namespace ui
