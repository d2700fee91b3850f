/*
 * Connects one UI text to the Localization tables. Creation and first enable both lead to
 * checkInit, which finds the text, registers for language changes and queues a first refresh. The
 * setters only queue timer callbacks, which check through a Ref that the component still exists
 * before touching it.
 */
#include "ui/LocalizedText.h"

#include <utility>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Timers.h"
#include "platform/engine/TypeRegistry.h"
#include "ui/Localization.h"

namespace korvo {

namespace {
constexpr int kRefreshWaitMs = 1;
constexpr int kValueWaitMs = 10;
}  // namespace

void LocalizedText::checkInit() {
  // A set text marks the work as done; when the object has no ui::Text yet, a later call tries
  // again.
  if (text) return;
  auto* t = Object().GetComponent<ui::Text>();
  if (!t) return;
  text = *t;
  Localization::AddText(*this);
  // Must be taken before a refresh can change the font, since ShowKeyText returns to it for the
  // default language.
  if (!_defFont) _defFont = t->font();
  SetText();
}

void LocalizedText::OnDestroyed() {
  Localization::DelText(*this);
}

bool LocalizedText::Usable() const {
  return !destroyPending() && text && !text->destroyPending() && !text->Object().destroyPending();
}

void LocalizedText::SetText() {
  engine::Delay(kRefreshWaitMs, [self = engine::Ref<LocalizedText>(*this)] {
    if (self && self->Usable()) self->ShowKeyText();
  });
}

void LocalizedText::SetText(std::string value) {
  engine::Delay(kValueWaitMs, [self = engine::Ref<LocalizedText>(*this), value = std::move(value)] {
    if (self && self->Usable()) self->text->SetText(value);
  });
}

void LocalizedText::SetData(std::string id, std::string value) {
  engine::Delay(kRefreshWaitMs, [self = engine::Ref<LocalizedText>(*this), id = std::move(id),
                                 value = std::move(value)] {
    if (!self || self->destroyPending()) return;
    // The key is stored even when the text is not usable; only showing needs Usable().
    self->key = id;
    if (id.empty() || !self->Usable()) return;
    const std::string s = Localization::GetString(id);
    self->text->SetText(s.empty() ? value : s);
  });
}

void LocalizedText::ShowKeyText() {
  if (!key.empty()) {
    const std::string s = Localization::GetString(key);
    text->SetText(s.empty() ? "[" + key + "]" : s);
  }
  if (!autoFont) return;
  if (Localization::CurrentLanguage() == Localization::kDefaultLanguage && _defFont) {
    if (text->font() != *_defFont) text->SetFont(*_defFont);
    return;
  }
  // CheckChangeFont gives nullptr when the font already matches, so SetFont runs only on a real
  // change.
  if (auto font = Localization::CheckChangeFont(text->font())) text->SetFont(font->Name());
}

void LocalizedText::RegisterType() {
  if (engine::TypeRegistry::Find<LocalizedText>()) return;
  engine::TypeRegistry::Register<LocalizedText>("LocalizedText")
      .Field("key", &LocalizedText::key)
      .Field("autoFont", &LocalizedText::autoFont);
}

namespace {
const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&LocalizedText::RegisterType), true);
}  // namespace

}  // namespace korvo
