#include "platform/ui/Registration.h"

#include <string>

#include "platform/engine/Console.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace ui {
namespace {

using engine::Json;

// A setter from JSON through a widget's own setter; a value of the wrong type is reported and
// leaves the widget as it is.
template <class W, class V>
std::function<void(W&, const Json&)> Via(const char* type, const char* field, void (W::*set)(V)) {
  return [type, field, set](W& w, const Json& j) {
    std::decay_t<V> value{};
    if (!engine::detail::ReadField(j, value)) {
      engine::Console::Error(std::string(type) + "." + field + ": unsuitable value " + j.dump());
      return;
    }
    (w.*set)(std::move(value));
  };
}

void SetAlignment(Text& t, const Json& j) {
  TextAlignment a{};
  if (j.is_string() && ParseTextAlignment(j.get<std::string>(), a)) {
    t.SetAlignment(a);
  } else if (j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() <= 8) {
    t.SetAlignment(static_cast<TextAlignment>(j.get<int>()));
  } else {
    engine::Console::Error("Text.alignment: unsuitable value " + j.dump());
  }
}

}  // namespace

void RegisterTypes() {
  // Once per engine context: each starts with an empty registry.
  if (engine::TypeRegistry::Find("Button")) return;
  using engine::TypeRegistry;

  TypeRegistry::Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);

  TypeRegistry::Register<Canvas>("Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("scaleFactor", &Canvas::scaleFactor);

  TypeRegistry::Register<CanvasScaler>("CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);

  TypeRegistry::Register<Graphic>("Graphic")
      .Field("color", Via<Graphic>("Graphic", "color", &Graphic::SetColor))
      .Field("raycastTarget", &Graphic::raycastTarget);

  TypeRegistry::Register<Text>("Text")
      .Inherit<Graphic>()
      .Field("text", Via<Text>("Text", "text", &Text::SetText))
      .Field("font", Via<Text>("Text", "font", &Text::SetFont))
      .Field("fontSize", Via<Text>("Text", "fontSize", &Text::SetFontSize))
      .Field("alignment", std::function<void(Text&, const Json&)>(&SetAlignment))
      .Field("lineSpacing", Via<Text>("Text", "lineSpacing", &Text::SetLineSpacing))
      .Field("richText", Via<Text>("Text", "richText", &Text::SetSupportRichText))
      .Field("horizontalOverflow",
             Via<Text>("Text", "horizontalOverflow", &Text::SetHorizontalOverflow))
      .Field("verticalOverflow", Via<Text>("Text", "verticalOverflow", &Text::SetVerticalOverflow));

  TypeRegistry::Register<Image>("Image")
      .Inherit<Graphic>()
      .Field("sprite", Via<Image>("Image", "sprite", &Image::SetSprite))
      .Field("type", Via<Image>("Image", "type", &Image::SetType))
      .Field("fillAmount", Via<Image>("Image", "fillAmount", &Image::SetFillAmount))
      .Field("preserveAspect", Via<Image>("Image", "preserveAspect", &Image::SetPreserveAspect))
      .Field("border", Via<Image>("Image", "border", &Image::SetBorder));

  TypeRegistry::Register<Selectable>("Selectable")
      .Field("interactable", &Selectable::interactable)
      .Field("targetGraphic", &Selectable::targetGraphic);

  TypeRegistry::Register<Button>("Button").Inherit<Selectable>();

  TypeRegistry::Register<Toggle>("Toggle")
      .Inherit<Selectable>()
      .Field("isOn", Via<Toggle>("Toggle", "isOn", &Toggle::SetIsOnWithoutNotify))
      .Field("graphic", &Toggle::graphic)
      .Field("group", &Toggle::group_);
  TypeRegistry::Register<ToggleGroup>("ToggleGroup")
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);

  TypeRegistry::Register<Slider>("Slider")
      .Inherit<Selectable>()
      .Field("minValue", Via<Slider>("Slider", "minValue", &Slider::SetMinValue))
      .Field("maxValue", Via<Slider>("Slider", "maxValue", &Slider::SetMaxValue))
      .Field("wholeNumbers", Via<Slider>("Slider", "wholeNumbers", &Slider::SetWholeNumbers))
      .Field("value", Via<Slider>("Slider", "value", &Slider::SetValueWithoutNotify))
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect);
}

}  // namespace ui
