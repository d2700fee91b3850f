/*
 * Shows one shared text popup beside a UI element and hides it at the next press. A button's click
 * reaches onClick, which picks the text, gets the popup from Instance and hands both the text and
 * its own object to ShowText; that settles the popup's size first and then calls AutoPos, because
 * placement depends on the size. The popup is kept in a slot of the current context, built on
 * first demand and reused while it exists. Closing compares the press count noted at showing time
 * with the present one in OnFrame.
 */
#include "ui/Tips.h"

#include <array>

#include "core/AssetLoadHandleCtrl.h"
#include "core/GameLog.h"
#include "core/GameResource.h"
#include "core/MethodExtensionForKorvo.h"
#include "platform/assets/InstantiateOperation.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Layout.h"
#include "ui/Localization.h"

namespace korvo {

namespace {

// Mathf.Clamp's order: the lower bound first, so a popup wider than the screen sits at w / 2.
float ClampLowFirst(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Turns the three characters backslash, backslash, n into one line break; a single backslash
// before an n stays as it is. At the end of the string compare sees fewer than three characters
// and finds no match. Together with the loop's own step, i += 2 passes the whole mark.
std::string LineBreaks(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "\\\\n") == 0) {
      out += '\n';
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Presses through the UI's pointer events and through the engine's input (mouse and touches
// that no UI event routed).
uint64_t Presses() {
  return ui::EventSystem::pressCount() + engine::Input::pressCount();
}

}  // namespace

void UIShowTipsBase::ShowText(const std::string&, engine::SceneObject&, int) {}

// The first call blocks until the template has loaded. A failure leaves the slot empty, so the
// next call tries again.
UIShowTips* UIShowTips::Instance() {
  if (_instance()) return _instance().Get();
  std::shared_ptr<assets::AssetHandle> handle =
      GameResource::LoadResAsync(kTemplate, MatchMode::Prefab, GameResource::kMainPackage);
  // The template is instantiated at once, so its load must have finished.
  if (handle) handle->WaitForAsyncComplete();
  auto fail = [](const std::string& why) -> UIShowTips* {
    engine::Console::Error("UIShowTips: " + why);
    return nullptr;  // the handle goes with this scope
  };
  if (!handle || handle->Status() != assets::OperationStatus::Succeed)
    return fail("cannot load " + std::string(kTemplate) +
                (handle ? ": " + handle->LastError() : std::string()));
  std::shared_ptr<assets::InstantiateOperation> op = handle->InstantiateSync();
  engine::SceneObject* copy = op ? op->Result() : nullptr;
  if (!copy) return fail("cannot instantiate " + std::string(kTemplate));
  UIShowTips& tips = MethodExtensionForKorvo::GetOrAddComponent<UIShowTips>(*copy);
  _instance() = tips;
  // The load handle moves to a component on the popup instead of ending with this function, as it
  // does on failure.
  MethodExtensionForKorvo::GetOrAddComponent<AssetLoadHandleCtrl>(*copy).SetHanler(
      kTemplate, std::move(handle));
  // AutoPos finds the canvas, and through it the camera, from this parent. At the root it has
  // neither and takes the target's corners unconverted.
  if (engine::SceneObject* canvas = engine::SceneObject::Find("Canvas"))
    copy->GetTransform().SetParent(&canvas->GetTransform(), false);
  else
    engine::Console::Warning("UIShowTips: no object named Canvas; the popup stays at the root");
  return _instance().Get();
}

void UIShowTips::OnCreate() {
  if (ui::Text* t = Object().GetComponentInChildren<ui::Text>(true)) m_Text = *t;
  Object().SetActive(false);
}

// However the popup was made visible, only presses after that close it.
void UIShowTips::OnEnable() {
  pressesWhenShown_ = Presses();
}

void UIShowTips::OnFrame() {
  // Any press after the one that opened the popup closes it, one on the popup too.
  if (Presses() != pressesWhenShown_) Object().SetActive(false);
}

// The slot is cleared only when it refers to this popup, so destroying another copy leaves the
// shared one reachable.
void UIShowTips::OnDestroyed() {
  if (_instance().Get() == this) _instance().Reset();
}

void UIShowTips::ShowText(const std::string& str, engine::SceneObject& target, int w) {
  Object().SetActive(true);
  // Noted here as well as in OnEnable for a popup that is already showing: the press that led to
  // this call must count as old, or the next OnFrame would hide the popup.
  pressesWhenShown_ = Presses();
  if (!m_Text) return;
  m_Text->SetText(LineBreaks(str));
  ui::RectTransform* textRect = m_Text->GetComponent<ui::RectTransform>();
  ui::RectTransform* ownRect = GetComponent<ui::RectTransform>();
  ui::ContentSizeFitter* fitter = m_Text->GetComponent<ui::ContentSizeFitter>();
  if (textRect && fitter) {
    if (w < 1) {
      fitter->horizontalFit = ui::FitMode::PreferredSize;
    } else {
      fitter->horizontalFit = ui::FitMode::Unconstrained;
      textRect->SetSizeDelta({static_cast<float>(w), textRect->sizeDelta.y});
    }
  }
  // The text is laid out before the popup around it, so that the outer size can follow the text's.
  auto rebuild = [&] {
    if (textRect) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*textRect);
    if (ownRect) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*ownRect);
  };
  rebuild();
  // The cap has to wait for the first rebuild, which yields the natural width. A text 950 wide
  // becomes 800 for w = 0 but stays 950 for w = -1. The second rebuild lets the height follow the
  // new width before AutoPos reads it.
  if (w == 0 && textRect && fitter && textRect->rect().width > kMaxAutoWidth) {
    fitter->horizontalFit = ui::FitMode::Unconstrained;
    textRect->SetSizeDelta({kMaxAutoWidth, textRect->sizeDelta.y});
    rebuild();
  }
  if (ui::RectTransform* t = target.GetComponent<ui::RectTransform>()) AutoPos(*t);
}

void UIShowTips::AutoPos(const ui::RectTransform& trans) {
  ui::RectTransform* own = GetComponent<ui::RectTransform>();
  if (!own) return;
  const float w = own->sizeDelta.x, h = own->sizeDelta.y;
  // Reference units per screen pixel: 1080 / 540 = 2 on a screen 540 pixels wide.
  const float k = kReferenceWidth / static_cast<float>(engine::Screen::width());
  std::array<engine::Vector3, 4> c = trans.GetWorldCorners();  // BL, TL, TR, BR
  engine::SceneObject* parent = Object().Parent();
  const ui::Canvas* canvas = parent ? ui::Canvas::Of(*parent) : nullptr;
  if (const render::Camera* camera = canvas ? canvas->worldCamera.Get() : nullptr)
    for (engine::Vector3& p : c) p = camera->WorldToScreenPoint(p);
  float x, y;
  if (h + c[1].y < kReferenceHeight / k) {
    x = (c[1].x + c[2].x) / 2;
    y = c[1].y + h / 2;
  } else {
    x = (c[0].x + c[3].x) / 2;
    y = c[0].y - h / 2;
  }
  // Keeps the popup's centre at least half its width from both sides: with w = 400, x = 100
  // becomes 200 and x = 1000 becomes 880.
  own->SetAnchoredPosition({ClampLowFirst(k * x, w / 2, kReferenceWidth - w / 2), k * y});
  GetTransform().SetAsLastSibling();
}

void UIShowTips::RegisterType() {
  if (engine::TypeRegistry::Find<UIShowTips>()) return;
  engine::TypeRegistry::Register<UIShowTips>("UIShowTips").Field("m_key", &UIShowTips::m_key);
}

// The handler holds a Ref instead of a bare this, so a click that comes after the component is
// gone does nothing. Without a Button nothing is subscribed, but m_defShow can still show the tip.
void UIButtonTips::OnCreate() {
  ui::Button* b = GetComponent<ui::Button>();
  if (!b) return;
  m_btn = *b;
  engine::Ref<UIButtonTips> self(this);
  clicks_ = b->onClick.Subscribe([self] {
    if (self) self->onClick();
  });
}

void UIButtonTips::OnFirstEnable() {
  if (m_defShow) onClick();
}

void UIButtonTips::onClick() {
  UIShowTips* tips = UIShowTips::Instance();
  if (!tips) {
    GameLog::Error("ui show tips instance is null!");
    return;
  }
  // A non-empty m_text wins over m_key, so SetTextKey has no visible effect until m_text is
  // emptied.
  const std::string text = m_text.empty() ? Localization::GetString(m_key) : m_text;
  tips->ShowText(text, Object(), m_width);
}

// Formats at once and stores the result as fixed text; a later change of m_key does not reach it
// until this is called again.
void UIButtonTips::SetFormatText(const std::vector<std::string>& args) {
  m_text = Localization::GetFormatString(m_key, args);
}

void UIButtonTips::RegisterType() {
  if (engine::TypeRegistry::Find<UIButtonTips>()) return;
  engine::TypeRegistry::Register<UIButtonTips>("UIButtonTips")
      .Field("m_key", &UIButtonTips::m_key)
      .Field("m_width", &UIButtonTips::m_width)
      .Field("m_defShow", &UIButtonTips::m_defShow)
      .Field("m_text", &UIButtonTips::m_text);
}

namespace {
// The comma expression runs the registration during static initialization and then yields true for
// the constant.
const bool kRegistered = (engine::TypeRegistry::RegisterInEveryContext([] {
                            UIShowTips::RegisterType();
                            UIButtonTips::RegisterType();
                          }),
                          true);
struct TipsSlot {
  engine::Ref<UIShowTipsBase> base;
  engine::Ref<UIShowTips> tips;
};
}  // namespace

engine::Ref<UIShowTipsBase>& UIShowTipsBase::_instanceBase() {
  return engine::Context::Current().Slot<TipsSlot>().base;
}

engine::Ref<UIShowTips>& UIShowTips::_instance() {
  return engine::Context::Current().Slot<TipsSlot>().tips;
}

}  // namespace korvo
