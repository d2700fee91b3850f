#pragma once
// Shows the text of one id of the Localization tables in the UI text of its scene object, and
// follows language changes and (with autoFont) the language's font. Every change of the shown
// text happens after a short timer wait; a component or text destroyed meanwhile is left alone.
// Authored fields: key, autoFont.

#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Text.h"

namespace korvo {

class LocalizedText : public engine::Component {
 public:
  std::string key;
  engine::Ref<ui::Text> text;  // the text fed; taken from the own object at registration
  bool autoFont = true;
  std::optional<std::string> _defFont;  // the design font: the text's font at registration

  LocalizedText() = default;
  // An instantiated copy keeps the authored fields and registers with its own object's text.
  LocalizedText(const LocalizedText& o) : Component(o), key(o.key), autoFont(o.autoFont) {}

  const std::string& GetKey() const { return key; }
  bool GetAutoFont() const { return autoFont; }

  // After 1 ms: key = id; shows the text of id, or `value` when it has none (id "" changes
  // only the key).
  void SetData(std::string id, std::string value);
  // After 10 ms: shows `value` as it is; the key stays.
  void SetText(std::string value);
  // After 1 ms: shows the text of the key ("[key]" when it has none) and applies the font.
  void SetText();

  static void RegisterType();

 protected:
  void OnCreate() override { checkInit(); }
  void OnFirstEnable() override { checkInit(); }
  void OnDestroyed() override;

 private:
  void checkInit();
  bool Usable() const;
  void ShowKeyText();
};

}  // namespace korvo
