#pragma once
// UISkillUseEffect blinks its UI image: the alpha ramps by blinkSpeed per second of game time
// and snaps to 0 or 1 every timeval seconds of unscaled time, so with the game paused it still
// snaps. MouseEventBehaviour is the base of pointer-over-object handlers.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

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

class MouseEventBehaviour : public engine::Component {
 public:
  virtual void OnMouseDown() {}
  virtual void OnMouseUp() {}
  virtual void OnMouseEnter() {}
  virtual void OnMouseExit() {}
};

}  // namespace korvo
