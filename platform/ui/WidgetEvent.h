#pragma once
// The listener list of a widget (a button's clicks, a slider's value changes). Listeners added
// at run time belong to the widget instance: a copy of the widget (instantiating a copy of its
// object) starts with no listeners.

#include "platform/engine/Event.h"

namespace ui {

template <class... Args>
class WidgetEvent : public engine::Event<Args...> {
 public:
  WidgetEvent() = default;
  WidgetEvent(const WidgetEvent&) : engine::Event<Args...>() {}
  WidgetEvent& operator=(const WidgetEvent&) { return *this; }
};

}  // namespace ui
