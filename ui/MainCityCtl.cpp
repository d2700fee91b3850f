/*
 * Moves and scales a panel that must keep covering the screen, and scales an overlay in step with
 * it. Pinch and wheel input both go through changeScale, which applies the limits and then has
 * checkRect pull the position back in; dragging uses checkRect directly. The overlay reads the
 * panel's scale each late frame and derives its own from it, so nothing has to notify it.
 */
#include "ui/MainCityCtl.h"

#include <cmath>

#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace korvo {

namespace {

constexpr float kWheelStep = 0.2f;
constexpr float kTopHideScale = 2.5f;

float Distance(engine::Vector2 a, engine::Vector2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Lower bound first; a half-span below 0 means the panel is narrower than the screen.
float ClampAxis(float v, float half) {
  if (half < 0) return 0;
  if (v < -half) return -half;
  if (v > half) return half;
  return v;
}

}  // namespace

void MainCityCtl::OnCreate() {
  rectTransform = GetComponent<ui::RectTransform>();
}

float MainCityCtl::scaleX() const {
  return GetTransform().localScale().x;
}

void MainCityCtl::OnFrame() {
  if (engine::Input::touchCount() > 1) {
    const engine::Touch t0 = engine::Input::GetTouch(0);
    const engine::Touch t1 = engine::Input::GetTouch(1);
    // The second finger's first frame stores both touches and the scale. If the fingers start 100
    // apart at scale 0.6 and are now 150 apart, the target is 0.9.
    if (t1.phase == engine::TouchPhase::Began) {
      m_oldTouch1 = t0;
      m_oldTouch2 = t1;
      m_pinchStartScale = scaleX();
      return;
    }
    const float start = Distance(m_oldTouch1.position, m_oldTouch2.position);
    // Two touches that began on the same point would divide by zero.
    if (start > 0) {
      const float target = m_pinchStartScale * Distance(t0.position, t1.position) / start;
      changeScale(target - scaleX(), true);
    }
  }
  const float a = engine::Input::GetAxis(engine::Input::kScrollWheelAxis);
  if (a != 0) changeScale(a * kWheelStep, true);
}

void MainCityCtl::changeScale(float scale, bool bAutoMove) {
  if (!rectTransform) return;
  const float current = scaleX();
  float a = current + scale;
  if (scale > 0) {
    if (current >= MaxScale) return;
    a = std::min(a, MaxScale);
  } else {
    const engine::Rect r = rectTransform->rect();
    const engine::Vector2 screen = ui::Canvas::screenSize();
    // With a 2000 wide panel on a 1000 wide screen, a = 0.45 gives 900, so the call changes
    // nothing.
    if (a * r.width < screen.x || a * r.height < screen.y) return;
  }
  GetTransform().SetLocalScale({a, a, a});
  // Clamped with the new scale, because a smaller panel has less room to move.
  if (bAutoMove) rectTransform->SetAnchoredPosition(checkRect(a, rectTransform->anchoredPosition));
}

engine::Vector2 MainCityCtl::checkRect(float scale, engine::Vector2 pos) const {
  if (!rectTransform) return pos;
  const engine::Rect r = rectTransform->rect();
  const engine::Vector2 screen = ui::Canvas::screenSize();
  // Half of the overhang is the travel to each side: width 2000 at scale 0.75 on a 1000 wide
  // screen allows x from -250 to 250.
  const float hx = (r.width * scale - screen.x) * 0.5f;
  const float hy = (r.height * scale - screen.y) * 0.5f;
  return {ClampAxis(pos.x, hx), ClampAxis(pos.y, hy)};
}

void MainCityCtl::OnBeginDrag(ui::PointerEventData& data) {
  m_startDragPos = data.position;
}

void MainCityCtl::OnDrag(ui::PointerEventData& data) {
  if (engine::Input::touchCount() <= 1 && rectTransform) {
    const engine::Vector2 moved =
        rectTransform->anchoredPosition + (data.position - m_startDragPos);
    rectTransform->SetAnchoredPosition(checkRect(scaleX(), moved));
  }
  // Updated during a pinch too, so the drag that continues with one finger does not jump by the
  // distance moved meanwhile.
  m_startDragPos = data.position;
}

void MainCityTop::OnCreate() {
  m_rect = GetComponent<ui::RectTransform>();
  // The panel's own OnCreate may not have run yet, in which case its rectTransform is still empty
  // and the component is looked up here.
  if (MainCityBg)
    m_mainRect = MainCityBg->rectTransform ? MainCityBg->rectTransform
                                           : MainCityBg->GetComponent<ui::RectTransform>();
  m_Image = GetComponent<ui::Image>();
  if (m_rect) m_defPos = m_rect->anchoredPosition;
  if (m_mainRect) m_defMainPos = m_mainRect->anchoredPosition;
}

void MainCityTop::OnLateFrame() {
  if (!MainCityBg || DefScale == 0) return;  // a zero reference scale has no meaning
  const float bg = MainCityBg->GetTransform().localScale().x;
  // With DefScale 0.5 and SizeScale 1, a panel scale of 0.75 gives 1.5, and 1.25 gives 2.5, where
  // the image is switched off.
  const float s = SizeScale * ((bg - DefScale) / DefScale) + 1;
  GetTransform().SetLocalScale({s, s, s});
  if (m_Image) m_Image->SetEnabled(s < kTopHideScale);
}

namespace {

void RegisterMainCityTypes() {
  using engine::TypeRegistry;
  // One check stands for both types, as they are registered together.
  if (TypeRegistry::Find<MainCityCtl>()) return;
  TypeRegistry::Register<MainCityCtl>("MainCityCtl").Field("MaxScale", &MainCityCtl::MaxScale);
  TypeRegistry::Register<MainCityTop>("MainCityTop")
      .Field("MainCityBg", &MainCityTop::MainCityBg)
      .Field("DefScale", &MainCityTop::DefScale)
      .Field("SizeScale", &MainCityTop::SizeScale);
}

const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&RegisterMainCityTypes), true);

}  // namespace

}  // namespace korvo
