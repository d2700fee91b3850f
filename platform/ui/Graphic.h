#pragma once
// Base of the widgets that draw: a colour, whether pointer hits land on it, and a version that
// changes whenever what it draws changes, so the UI rebuild step redraws only what is dirty.

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

class Graphic : public engine::Component {
 public:
  engine::Color color() const { return color_; }
  void SetColor(engine::Color c);
  bool raycastTarget = true;

  // Bumped by every change of the drawn content.
  uint64_t version() const { return version_; }
  void SetVerticesDirty() { ++version_; }

 protected:
  Graphic() = default;
  Graphic(const Graphic&) = default;

 private:
  engine::Color color_ = engine::Color::white();
  uint64_t version_ = 1;
};

}  // namespace ui
