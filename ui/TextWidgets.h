#pragma once
// Small text components of the UI templates: a two-colour vertical gradient over a graphic's
// vertices, and a toggle that shows one of two texts.
//
// Authored fields: TextGradient topColor, bottomColor; ToggleText OnText, OffText.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/VertexHelper.h"

namespace korvo {

// Recolours every vertex from bottomColor (lowest y of the mesh) to topColor (highest), the
// graphic's own colour replaced. The mesh comes back as a triangle stream (six vertices per
// quad). A mesh whose vertices all share one y takes the bottom colour.
class TextGradient : public ui::BaseMeshEffect {
 public:
  engine::Color32 topColor{255, 255, 255, 255};
  engine::Color32 bottomColor{0, 0, 0, 255};

  TextGradient() = default;
  TextGradient(const TextGradient& o)
      : BaseMeshEffect(o), topColor(o.topColor), bottomColor(o.bottomColor) {}

  engine::Color32 GetTopColor() const { return topColor; }
  engine::Color32 GetBottomColor() const { return bottomColor; }

  void ModifyMesh(ui::VertexHelper& vh) override;

  static void RegisterType();

 private:
  std::vector<ui::UIVertex> stream_;  // reused between rebuilds
};

// Shows OnText while its object's toggle is on and OffText while it is off.
class ToggleText : public engine::Component {
 public:
  engine::Ref<ui::Toggle> m_toggle;
  engine::Ref<ui::Text> OnText;
  engine::Ref<ui::Text> OffText;

  ToggleText() = default;
  ToggleText(const ToggleText& o) : Component(o), OnText(o.OnText), OffText(o.OffText) {}

  void onChange(bool b);

  static void RegisterType();

 protected:
  void OnFirstEnable() override;

 private:
  engine::Subscription listening_;
};

}  // namespace korvo
