#pragma once
// Small layout and helper components of the UI templates:
//   ScrollButtonEvent       lets a button inside a scroll view scroll it: its drags go to the
//                           nearest scroll view among its parent and four more ancestors;
//   RectAutoSizeX           scales its rect with the screen's aspect against 16:9 portrait;
//   ClickOpenUrl            opens a URL (bound to a button);
//   UIUserData              an object the game logic hangs on a scene object;
//   ReloadLayoutOnExitGame  a marker;
//   effect_test             zeroes the global shader value "_UnscaledTime" at creation.

#include <any>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace korvo {

class ScrollButtonEvent : public engine::Component,
                          public ui::BeginDragHandler,
                          public ui::DragHandler,
                          public ui::EndDragHandler {
 public:
  engine::Ref<ui::ScrollRect> m_ScrollRect;
  bool IsDraging = false;

  ScrollButtonEvent() = default;
  ScrollButtonEvent(const ScrollButtonEvent& o) : Component(o) {}

  void OnBeginDrag(ui::PointerEventData& data) override;
  void OnDrag(ui::PointerEventData& data) override;
  void OnEndDrag(ui::PointerEventData& data) override;

 protected:
  void OnEnable() override { m_ScrollRect.Reset(); }

 private:
  void checkHasScroll();
};

class RectAutoSizeX : public engine::Component {
 public:
  engine::Ref<ui::RectTransform> selfRectTransform;
  engine::Vector2 contentReferenceResolution;
  float aspectRatio = 0;
  bool isInitOver = false;

  RectAutoSizeX() = default;
  RectAutoSizeX(const RectAutoSizeX& o) : Component(o) {}

  // scale = (screen height / width, through the canvas camera's viewport when it has one)
  // / (16 / 9), set as the rect's uniform scale; the rect is then made its parent's first child.
  void RefreshContent();

 protected:
  void OnCreate() override;
  void OnFirstEnable() override { RefreshContent(); }
};

class ClickOpenUrl : public engine::Component {
 public:
  // Through engine::Application::OpenURL: the opener gets the URL as one argument, never
  // through a shell.
  void OpenUrl(const std::string& url);
};

class UIUserData : public engine::Component {
 public:
  std::any UserData;
};

class ReloadLayoutOnExitGame : public engine::Component {};

class effect_test : public engine::Component {
 protected:
  // On the context's renderer when there is one (a context that never draws has no shader
  // values to set).
  void OnCreate() override;
};

void RegisterLayoutWidgetTypes();

}  // namespace korvo
