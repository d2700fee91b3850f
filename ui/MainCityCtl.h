#pragma once
// The main city panel (a UI rect larger than the screen) panned by dragging and zoomed by a
// two-finger pinch or the mouse wheel, always covering the whole screen. One unit of the
// panel's rect counts as one screen pixel. MainCityTop scales an overlay with the panel.
//
// The pinch zooms to the scale at the pinch's start times the fingers' current distance over
// their distance at the start, so fingers held still hold the zoom (the touches stored at the
// start are the reference for the whole pinch).

#include "core/EventManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Input.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerEvents.h"

namespace ui {
class Image;
class RectTransform;
}  // namespace ui

namespace korvo {

class MainCityCtl : public korvo::EventEmitter,
                    public ui::BeginDragHandler,
                    public ui::DragHandler {
 public:
  float MaxScale = 1;

  // Changes the panel's uniform scale by `scale`: growing stops at MaxScale; shrinking that
  // would uncover a screen edge is refused whole. With bAutoMove the position is clamped again.
  void changeScale(float scale, bool bAutoMove);
  // `pos` clamped so that a panel at `scale` covers the screen. Along an axis where the panel is
  // smaller than the screen it is centred (0).
  engine::Vector2 checkRect(float scale, engine::Vector2 pos) const;

  void OnBeginDrag(ui::PointerEventData& data) override;
  void OnDrag(ui::PointerEventData& data) override;

  engine::Ref<ui::RectTransform> rectTransform;
  engine::Touch m_oldTouch1;
  engine::Touch m_oldTouch2;
  engine::Vector2 m_startDragPos;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  float scaleX() const;
  float m_pinchStartScale = 1;
};

class MainCityTop : public engine::Component {
 public:
  engine::Ref<MainCityCtl> MainCityBg;
  float DefScale = 0.5f;
  float SizeScale = 1;

  engine::Ref<ui::RectTransform> m_rect;
  engine::Ref<ui::RectTransform> m_mainRect;
  engine::Vector2 m_defPos;
  engine::Vector2 m_defMainPos;
  engine::Ref<ui::Image> m_Image;

 protected:
  void OnCreate() override;
  void OnLateFrame() override;
};

}  // namespace korvo
