/*
 * Blinks an image by moving its alpha a little each frame and snapping it to the end value when
 * the interval is over, then reversing direction.
 */
#include "ui/UISkillUseEffect.h"

#include "platform/engine/Time.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Image.h"

namespace korvo {

void UISkillUseEffect::OnFirstEnable() {
  img = GetComponent<ui::Image>();
}

void UISkillUseEffect::OnFrame() {
  timer += engine::Time::unscaledDeltaTime();
  engine::Color c = img ? img->color() : engine::Color::white();
  const float step = engine::Time::deltaTime() * blinkSpeed;
  // With the defaults, 2 per second over 0.5 s covers the full range, so the snap is barely
  // visible; other values make it a jump.
  c.a += isAddAlpha ? step : -step;  // unclamped between snaps
  if (timer >= timeval) {
    c.a = isAddAlpha ? 1.0f : 0.0f;
    isAddAlpha = !isAddAlpha;
    timer = 0;
  }
  if (img) img->SetColor(c);
}

namespace {

void RegisterSkillIconTypes() {
  using engine::TypeRegistry;
  // One lookup guards both types, so they must stay registered together.
  if (TypeRegistry::Find<UISkillUseEffect>()) return;
  TypeRegistry::Register<UISkillUseEffect>("UISkillUseEffect")
      .Field("blinkSpeed", &UISkillUseEffect::blinkSpeed)
      .Field("timeval", &UISkillUseEffect::timeval)
      .Field("isAddAlpha", &UISkillUseEffect::isAddAlpha);
  TypeRegistry::Register<MouseEventBehaviour>("MouseEventBehaviour");
}

const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&RegisterSkillIconTypes), true);

}  // namespace

}  // namespace korvo
