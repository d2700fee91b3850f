#pragma once
// Base of the widgets the user operates (button, toggle, slider): the interactable flag and
// the graphic that shows the widget's state.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Graphic.h"

namespace ui {

class Selectable : public engine::Component {
 public:
  bool interactable = true;
  engine::Ref<Graphic> targetGraphic;

  // Operable now: interactable, enabled and active in the hierarchy.
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }

 protected:
  Selectable() = default;
  Selectable(const Selectable&) = default;
};

}  // namespace ui
