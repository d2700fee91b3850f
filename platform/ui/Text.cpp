#include "platform/ui/Text.h"

#include <array>
#include <utility>

namespace ui {

bool ParseTextAlignment(const std::string& name, TextAlignment& out) {
  static const std::array<const char*, 9> names{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                "LowerLeft",  "LowerCenter",  "LowerRight"};
  for (size_t i = 0; i < names.size(); ++i) {
    if (name == names[i]) {
      out = static_cast<TextAlignment>(i);
      return true;
    }
  }
  return false;
}

namespace {
template <class T>
bool Assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}
}  // namespace

void Text::SetText(std::string text) {
  if (Assign(text_, std::move(text))) SetVerticesDirty();
}
void Text::SetFont(std::string fontName) {
  if (Assign(font_, std::move(fontName))) SetVerticesDirty();
}
void Text::SetFontSize(int size) {
  if (Assign(fontSize_, size)) SetVerticesDirty();
}
void Text::SetAlignment(TextAlignment a) {
  if (Assign(alignment_, a)) SetVerticesDirty();
}
void Text::SetLineSpacing(float spacing) {
  if (Assign(lineSpacing_, spacing)) SetVerticesDirty();
}
void Text::SetSupportRichText(bool on) {
  if (Assign(richText_, on)) SetVerticesDirty();
}
void Text::SetHorizontalOverflow(HorizontalWrap w) {
  if (Assign(hWrap_, w)) SetVerticesDirty();
}
void Text::SetVerticalOverflow(VerticalWrap w) {
  if (Assign(vWrap_, w)) SetVerticesDirty();
}

}  // namespace ui
