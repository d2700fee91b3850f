/*
 * Switches a toggle's state, shows it through the check graphic and keeps grouped toggles
 * exclusive. A click ends in SetIsOn, which updates the graphic, runs the listeners and then has
 * the group turn the others off, again through SetIsOn. Those nested calls stop there, since only
 * turning on reaches the group.
 */
#include "platform/ui/Toggle.h"

#include <algorithm>

namespace ui {

void Toggle::OnCreate() {
  UpdateGraphic();
  if (ToggleGroup* g = group_.Get()) g->Add(*this);
}

void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = group_.Get()) old->Remove(*this);
  group_ = engine::Ref<ToggleGroup>(group);
  if (group) {
    group->Add(*this);
    // A toggle that joins while on wins over the members that were on before it.
    if (isOn_) group->TurnOthersOff(*this);
  }
}

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  UpdateGraphic();
  onValueChanged.Invoke(isOn_);
  if (on) {
    if (ToggleGroup* g = group_.Get()) g->TurnOthersOff(*this);
  }
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  UpdateGraphic();
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  ToggleGroup* g = group_.Get();
  if (isOn_ && g && !g->allowSwitchOff) return;  // a group keeps one toggle on
  SetIsOn(!isOn_);
}

void Toggle::UpdateGraphic() {
  if (Graphic* g = graphic.Get()) g->SetEnabled(isOn_);
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles_.begin(), toggles_.end(),
                     [](const auto& t) { return t && t->isOn(); });
}

void ToggleGroup::Add(Toggle& toggle) {
  // References that no longer resolve are swept out here; the search below keeps a toggle from
  // joining twice.
  std::erase_if(toggles_, [](const auto& t) { return !t; });
  for (const auto& t : toggles_)
    if (t.Get() == &toggle) return;
  toggles_.emplace_back(&toggle);
}

void ToggleGroup::Remove(Toggle& toggle) {
  std::erase_if(toggles_, [&](const auto& t) { return !t || t.Get() == &toggle; });
}

void ToggleGroup::TurnOthersOff(const Toggle& on) {
  // Handlers may change the group; walk a copy.
  std::vector<engine::Ref<Toggle>> members = toggles_;
  for (const auto& t : members)
    if (t && t.Get() != &on && t->group() == this) t->SetIsOn(false);
}

}  // namespace ui
