#include "platform/ui/Canvas.h"

#include "platform/engine/SceneObject.h"

namespace ui {
namespace {
engine::Vector2 g_screen{1080, 1920};
}

engine::Vector2 Canvas::screenSize() {
  return g_screen;
}
void Canvas::SetScreenSize(engine::Vector2 size) {
  g_screen = size;
}

Canvas* Canvas::Of(const engine::SceneObject& object) {
  return object.GetComponentInParent<Canvas>();
}

bool Canvas::isRootCanvas() const {
  const engine::SceneObject* parent = Object().Parent();
  return parent == nullptr || parent->GetComponentInParent<Canvas>() == nullptr;
}

}  // namespace ui
