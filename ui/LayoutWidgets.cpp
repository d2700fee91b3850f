/*
 * Implements the layout components' behaviour and registers their types. A drag on a button is
 * passed to a scroll view looked up when the drag begins, and the same target gets the later drag
 * events. The aspect scaler needs OnCreate to run before RefreshContent, which otherwise returns
 * without a change.
 */
#include "ui/LayoutWidgets.h"

#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"

namespace korvo {

namespace {
constexpr int kScrollSearchDepth = 5;  // the parent and four of its ancestors
constexpr float kAspectRatio = 16.0f / 9.0f;
}  // namespace

void ScrollButtonEvent::checkHasScroll() {
  if (m_ScrollRect) return;
  // The search starts at the parent, so a scroll view on the button's own object is not
  // considered. A target once found is reused while it stays valid, until OnEnable resets it.
  engine::Transform* t = GetTransform().parent();
  for (int i = 0; t && i < kScrollSearchDepth; ++i, t = t->parent())
    if (ui::ScrollRect* s = t->Object().GetComponent<ui::ScrollRect>()) {
      m_ScrollRect = *s;
      return;
    }
}

void ScrollButtonEvent::OnBeginDrag(ui::PointerEventData& data) {
  checkHasScroll();
  if (m_ScrollRect) m_ScrollRect->OnBeginDrag(data);
  IsDraging = true;
}

void ScrollButtonEvent::OnDrag(ui::PointerEventData& data) {
  if (m_ScrollRect) m_ScrollRect->OnDrag(data);
  IsDraging = true;
}

void ScrollButtonEvent::OnEndDrag(ui::PointerEventData& data) {
  if (m_ScrollRect) m_ScrollRect->OnEndDrag(data);
  IsDraging = false;
}

void RectAutoSizeX::OnCreate() {
  if (ui::RectTransform* rt = GetComponent<ui::RectTransform>()) selfRectTransform = *rt;
  contentReferenceResolution = {1080, 1920};
  aspectRatio = kAspectRatio;
  isInitOver = true;
}

void RectAutoSizeX::RefreshContent() {
  if (!isInitOver || !selfRectTransform) return;
  engine::SceneObject* canvasObject = engine::SceneObject::Find("Canvas");
  const ui::Canvas* canvas = canvasObject ? canvasObject->GetComponent<ui::Canvas>() : nullptr;
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  const render::Camera* camera = canvas ? canvas->worldCamera.Get() : nullptr;
  // Height over width: a 1080x2400 screen gives 2.222, which divided by 1.778 makes a scale of
  // 1.25, while 1080x1920 gives 1.
  float ratio = h / w;
  // The camera's viewport changes the measured area: full width and 0.8 of the height on 1080x2400
  // measures 1080x1920, so the scale is 1. The width test prevents a division by zero.
  if (camera && camera->rect.width > 0)
    ratio = (camera->rect.height * h) / (camera->rect.width * w);
  const float scale = ratio / aspectRatio;
  engine::Transform& t = selfRectTransform->GetTransform();
  t.SetLocalScale({scale, scale, scale});
  if (!canvasObject) return;  // nothing to re-seat under
  // Read before the first SetParent, which replaces it. The object must be back under this parent
  // before SetAsFirstSibling, which orders it among that parent's children.
  engine::Transform* parent = t.parent();
  t.SetParent(&canvasObject->GetTransform(), false);
  t.SetParent(parent, true);
  t.SetAsFirstSibling();
}

void ClickOpenUrl::OpenUrl(const std::string& url) {
  engine::Application::OpenURL(url);
}

void effect_test::OnCreate() {
  if (render::Renderer* r = render::Renderer::CurrentIfCreated())
    r->SetGlobalFloat("_UnscaledTime", 0);
}

void RegisterLayoutWidgetTypes() {
  using engine::TypeRegistry;
  // The six types are registered together, so finding one stands for all of them and a repeated
  // call does nothing.
  if (TypeRegistry::Find<ScrollButtonEvent>()) return;
  TypeRegistry::Register<ScrollButtonEvent>("ScrollButtonEvent");
  TypeRegistry::Register<RectAutoSizeX>("RectAutoSizeX");
  TypeRegistry::Register<ClickOpenUrl>("ClickOpenUrl");
  TypeRegistry::Register<UIUserData>("UIUserData");
  TypeRegistry::Register<ReloadLayoutOnExitGame>("ReloadLayoutOnExitGame");
  TypeRegistry::Register<effect_test>("effect_test");
}

namespace {
const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&RegisterLayoutWidgetTypes), true);
}  // namespace

}  // namespace korvo
