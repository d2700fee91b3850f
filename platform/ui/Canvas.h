#pragma once
// The root of a UI tree. A canvas on a root object of a screen-space mode spans the screen: its
// rect is the screen size. Drawing order between canvases follows sortingOrder. Rendering and
// the reference-resolution scaler come with the UI rendering step; the canvas holds the state.

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public engine::Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  float planeDistance = 100;
  // Canvas units per screen pixel are 1 / scaleFactor.
  float scaleFactor = 1;

  // Screen size in pixels, shared by every canvas (the display, or what a test sets).
  static engine::Vector2 screenSize();
  static void SetScreenSize(engine::Vector2 size);

  // The canvas of `object` itself or its nearest ancestor, or nullptr.
  static Canvas* Of(const engine::SceneObject& object);

  // The rect a root canvas gives its tree.
  engine::Vector2 size() const { return screenSize() / (scaleFactor > 0 ? scaleFactor : 1); }
  bool isRootCanvas() const;
};

}  // namespace ui
