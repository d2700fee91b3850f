#include "ui/UISkillUseEffect.h"

#include "platform/engine/Time.h"
#include "platform/ui/Image.h"

namespace korvo {

void UISkillUseEffect::OnFirstEnable() {
  img = GetComponent<ui::Image>();
}

void UISkillUseEffect::OnFrame() {
  timer += engine::Time::unscaledDeltaTime();
  engine::Color c = img ? img->color() : engine::Color::white();
  const float step = engine::Time::deltaTime() * blinkSpeed;
  c.a += isAddAlpha ? step : -step;  // unclamped between snaps
  if (timer >= timeval) {
    c.a = isAddAlpha ? 1.0f : 0.0f;
    isAddAlpha = !isAddAlpha;
    timer = 0;
  }
  if (img) img->SetColor(c);
}

}  // namespace korvo
