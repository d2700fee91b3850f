#pragma once
// A push button: onClick runs when a press on the button is released over it while the button
// is interactable (see EventSystem).

#include "platform/ui/PointerEvents.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/WidgetEvent.h"

namespace ui {

class Button : public Selectable, public PointerClickHandler {
 public:
  Button() = default;
  Button(const Button&) = default;

  WidgetEvent<> onClick;

  void OnPointerClick(PointerEventData& data) override;
  // A click as the user would make it: press and release on the button's object.
  void Press();
};

}  // namespace ui
