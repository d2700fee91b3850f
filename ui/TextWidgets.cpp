/*
 * Spreads two colours over a mesh by vertex height and switches a pair of texts with a toggle. The
 * gradient copies the vertices out of the helper, measures and recolours them, then puts them
 * back. The toggle part subscribes once, on first enable, and passes the starting state and later
 * changes through the same handler.
 */
#include "ui/TextWidgets.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Registration.h"

namespace korvo {

void TextGradient::ModifyMesh(ui::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  vh.GetUIVertexStream(stream_);
  if (stream_.empty()) return;
  float min = stream_[0].position.y, max = min;
  for (const ui::UIVertex& v : stream_) {
    min = std::min(min, v.position.y);
    max = std::max(max, v.position.y);
  }
  const float range = max - min;
  // Blends one channel and drops the fraction: a vertex at y 15 in a mesh from 10 to 30 has h
  // 0.25, so bottom 0 and top 255 give 63.75, stored as 63.
  auto channel = [](uint8_t bottom, uint8_t top, float h) {
    return static_cast<uint8_t>(static_cast<float>(bottom) +
                                (static_cast<float>(top) - static_cast<float>(bottom)) * h);
  };
  for (ui::UIVertex& v : stream_) {
    // One y for all: no height to spread over.
    const float h = range > 0 ? std::clamp((v.position.y - min) / range, 0.0f, 1.0f) : 0.0f;
    v.color = {channel(bottomColor.r, topColor.r, h), channel(bottomColor.g, topColor.g, h),
               channel(bottomColor.b, topColor.b, h), channel(bottomColor.a, topColor.a, h)};
  }
  // Without the clear, the recoloured triangles would join the old mesh instead of replacing it.
  vh.Clear();
  vh.AddUIVertexTriangleStream(stream_);
}

void TextGradient::RegisterType() {
  if (engine::TypeRegistry::Find<TextGradient>()) return;
  engine::TypeRegistry::Register<TextGradient>("TextGradient")
      .Field("topColor", &TextGradient::topColor)
      .Field("bottomColor", &TextGradient::bottomColor);
}

void ToggleText::OnFirstEnable() {
  ui::Toggle* toggle = GetComponent<ui::Toggle>();
  if (!toggle) return;
  m_toggle = *toggle;
  // The callback tests this Ref, so a change reported after the component is gone does nothing.
  engine::Ref<ToggleText> self(this);
  listening_ = toggle->onValueChanged.Subscribe([self](bool on) {
    if (self) self->onChange(on);
  });
  // The subscription reports changes only, so the present state is applied by hand here.
  onChange(toggle->isOn());
}

void ToggleText::onChange(bool b) {
  if (OnText) OnText->Object().SetActive(b);
  if (OffText) OffText->Object().SetActive(!b);
}

void ToggleText::RegisterType() {
  if (engine::TypeRegistry::Find<ToggleText>()) return;
  engine::TypeRegistry::Register<ToggleText>("ToggleText")
      .Field("OnText", &ToggleText::OnText)
      .Field("OffText", &ToggleText::OffText);
}

namespace {
const bool kRegistered = (engine::TypeRegistry::RegisterInEveryContext([] {
                            TextGradient::RegisterType();
                            ToggleText::RegisterType();
                          }),
                          true);
}  // namespace

}  // namespace korvo
