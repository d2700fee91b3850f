#pragma once
// Tips: a small text popup next to a UI element, closed by the next press anywhere.
//   UIShowTips      the one popup, made on first use from the template UI/_Common/UIShowTips
//                   (Prefab category, package "Main") under the scene object "Canvas";
//   UIButtonTips    on a button: a click shows its text (fixed, or localized by key);
//   UIShowTipsBase  a bare base with an instance slot for popups of the game logic.
// Placement works in a portrait reference screen 1080 units wide and 1920 high.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace korvo {

class UIShowTipsBase : public engine::Component {
 public:
  static UIShowTipsBase* GetInsterce() { return _instanceBase().Get(); }
  virtual void ShowText(const std::string& str, engine::SceneObject& target, int w);

 protected:
  // Nothing in the shell sets it; the game logic may. Kept in the current context's slot.
  static engine::Ref<UIShowTipsBase>& _instanceBase();
};

class UIShowTips : public engine::Component {
 public:
  static constexpr const char* kTemplate = "UI/_Common/UIShowTips";
  static constexpr float kReferenceWidth = 1080;
  static constexpr float kReferenceHeight = 1920;
  static constexpr float kMaxAutoWidth = 800;

  std::string m_key;  // not used
  engine::Ref<ui::Text> m_Text;

  UIShowTips() = default;
  UIShowTips(const UIShowTips& o) : Component(o), m_key(o.m_key) {}

  // The popup, made on first use; null (with an error line) when its template cannot be loaded
  // and instantiated.
  static UIShowTips* Instance();

  // Shows `str` next to `target`: w < 1 fits the text's width (w 0 caps it at 800), w >= 1 makes
  // it exactly w wide.
  void ShowText(const std::string& str, engine::SceneObject& target, int w);
  // Places the popup above `trans` when it fits below the top of the screen, else below it.
  void AutoPos(const ui::RectTransform& trans);

  static void RegisterType();

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnFrame() override;
  void OnDestroyed() override;

 private:
  static engine::Ref<UIShowTips>& _instance();  // the current context's (its slot)
  uint64_t pressesWhenShown_ = 0;
};

class UIButtonTips : public engine::Component {
 public:
  std::string m_key;
  int m_width = 0;
  bool m_defShow = false;
  engine::Ref<ui::Button> m_btn;
  std::string m_text;

  UIButtonTips() = default;
  UIButtonTips(const UIButtonTips& o)
      : Component(o),
        m_key(o.m_key),
        m_width(o.m_width),
        m_defShow(o.m_defShow),
        m_text(o.m_text) {}

  void onClick();
  void SetTextKey(std::string key) { m_key = std::move(key); }
  void SetText(std::string text) { m_text = std::move(text); }
  void SetFormatText(const std::vector<std::string>& args);

  static void RegisterType();

 protected:
  void OnCreate() override;
  void OnFirstEnable() override;

 private:
  engine::Subscription clicks_;
};

}  // namespace korvo
