#pragma once
// UISkillUseEffect blinks its UI image: the alpha ramps by blinkSpeed per second of game time
// and snaps to 0 or 1 every timeval seconds of unscaled time, so with the game paused it still
// snaps. MouseEventBehaviour is the base of pointer-over-object handlers of scene objects.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerEvents.h"

namespace ui {
class Image;
}

namespace korvo {

class UISkillUseEffect : public engine::Component {
 public:
  float blinkSpeed = 2;
  float timer = 0;
  float timeval = 0.5f;
  engine::Ref<ui::Image> img;
  bool isAddAlpha = false;

 protected:
  void OnFirstEnable() override;
  void OnFrame() override;
};

// The engine calls these for the scene object under the pointer (platform/ui/ObjectPointer.h).
class MouseEventBehaviour : public engine::Component, public ui::MouseHandler {
 public:
  void OnMouseDown() override {}
  void OnMouseUp() override {}
  void OnMouseEnter() override {}
  void OnMouseExit() override {}
};

}  // namespace korvo
