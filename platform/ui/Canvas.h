#pragma once
// The root of a UI tree. A canvas on a root object of a screen-space mode spans the screen: its
// rect is the screen size. Drawing order between canvases follows sortingOrder.
//
// Drawing: an enabled root canvas of a screen-space mode hooks the context's renderer once
// there is one (a canvas never opens EGL itself: render::Renderer::Current() does, from the app
// or a test; a renderer created later is found at the next frame) and, before its cameras each
// frame, it takes the renderer's screen size and its
// CanvasScaler's factor, places itself, rebuilds its dirty graphics and records them in
// hierarchy order (later ones on top).
//   overlay  one canvas unit = scaleFactor screen pixels, origin at the screen's bottom-left;
//            drawn into the canvas's overlay buffer, after every camera;
//   camera   the canvas faces worldCamera at planeDistance in front of it, sized so it fills
//            the camera's view, and is drawn by that camera only; without a camera it is
//            drawn as an overlay;
//   world    the canvas stays where its transform puts it (its rect is its own size) and is
//            drawn in the scene by every camera; worldCamera maps screen points into it.
// Until a renderer exists the canvas still places itself each frame at engine::Screen's size,
// so layouts and screen points work in contexts that never draw.

#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/render/Camera.h"

namespace render {
class CommandBuffer;
class Renderer;
}  // namespace render

namespace ui {

class Graphic;

// Sets the scale factor of the root canvas on its object from the screen size.
enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class CanvasScaler : public engine::Component {
 public:
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;  // ConstantPixelSize
  engine::Vector2 referenceResolution{800, 600};
  // 0 matches the width, 1 the height, between blends them (logarithmically, so 0.5 on a
  // screen twice as wide and half as tall as the reference gives 1).
  float matchWidthOrHeight = 0;

  float FactorFor(engine::Vector2 screen) const;
};

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public engine::Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  // A nested canvas that overrides sorting draws its subtree by its own sortingOrder among
  // its root canvas's graphics (lower orders first, the root's own graphics at the root's
  // order); without it, it draws in tree order with its parent.
  bool overrideSorting = false;
  float planeDistance = 100;
  engine::Ref<render::Camera> worldCamera;  // camera mode
  // Canvas units per screen pixel are 1 / scaleFactor.
  float scaleFactor = 1;

  // Screen size in pixels (engine::Screen of the current context), shared by every canvas.
  static engine::Vector2 screenSize();
  static void SetScreenSize(engine::Vector2 size);

  // The canvas of `object` itself or its nearest ancestor, or nullptr.
  static Canvas* Of(const engine::SceneObject& object);

  // The rect a root canvas gives its tree.
  engine::Vector2 size() const { return screenSize() / (scaleFactor > 0 ? scaleFactor : 1); }
  bool isRootCanvas() const;

  // The graphics drawn in the last frame, in drawing order (later ones on top).
  const std::vector<Graphic*>& drawnGraphics() const { return draw_.state->graphics; }

  // One frame's rebuild and recording, as the renderer hook runs it.
  void DrawInto(render::Renderer& renderer);

  // The camera that maps screen points into this canvas's tree: null for overlay (and camera
  // or world mode without one).
  render::Camera* eventCamera() const;

  struct Segment {
    int order = 0;
    int sequence = 0;
    std::vector<Graphic*> graphics;
  };

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Place(engine::Vector2 screen);
  void Attach();
  struct DrawState {
    engine::Subscription attach;  // frame hook that looks for the renderer
    engine::Subscription hook;
    std::shared_ptr<render::CommandBuffer> buffer;
    render::Renderer* renderer = nullptr;
    std::vector<Graphic*> graphics;   // drawing order
    std::vector<Graphic*> collected;  // tree order
    std::vector<Segment> segments;
    engine::Vector2 placedSize{-1, -1};  // the rect size the tree was last placed for
    float placedScale = -1;
  };
  // A copy of the canvas hooks the renderer on its own.
  struct FreshDraw {
    std::unique_ptr<DrawState> state = std::make_unique<DrawState>();
    FreshDraw() = default;
    FreshDraw(const FreshDraw&) : FreshDraw() {}
    FreshDraw& operator=(const FreshDraw&) { return *this; }
  };
  FreshDraw draw_;
};

}  // namespace ui
