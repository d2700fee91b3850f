/*
 * Turns clicks from EventSystem into onClick; Press sends its click through that same route.
 */
#include "platform/ui/Button.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/EventSystem.h"

namespace ui {

void Button::OnPointerClick(PointerEventData&) {
  if (IsInteractable()) onClick.Invoke();
}

void Button::Press() {
  EventSystem::Click(Object());
}

}  // namespace ui
