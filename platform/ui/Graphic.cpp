#include "platform/ui/Graphic.h"

namespace ui {

void Graphic::SetColor(engine::Color c) {
  if (c == color_) return;
  color_ = c;
  SetVerticesDirty();
}

}  // namespace ui
