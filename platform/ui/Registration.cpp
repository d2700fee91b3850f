/*
 * Describes the widgets to the engine's type registry, so that JSON can fill their fields. A field
 * is bound straight to a member, to a widget's setter through Via(), or to a reader written by
 * hand where the JSON form needs its own checks. The setter route matters where a write has
 * consequences, such as a text marking its mesh dirty or a slider clamping its value; a plain
 * member is just stored. Via() and the hand-written readers report an unsuitable value on the
 * console and leave the widget unchanged. Base types stand ahead of the types that inherit their
 * fields.
 */
#include "platform/ui/Registration.h"

#include <string>

#include "platform/engine/Console.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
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
  // The two names are captured as bare pointers, not copied, so they must outlive the registry
  // entry; the string literals passed below do.
  return [type, field, set](W& w, const Json& j) {
    // Decaying strips const and reference from the setter's parameter type, which leaves a local
    // object to read into whichever way the setter takes its argument.
    std::decay_t<V> value{};
    if (!engine::detail::ReadField(j, value)) {
      engine::Console::Error(std::string(type) + "." + field + ": unsuitable value " + j.dump());
      return;
    }
    (w.*set)(std::move(value));
  };
}

// Takes a name or a number. An unknown name falls through to the error, because a string also
// fails the integer test.
void SetAlignment(Text& t, const Json& j) {
  TextAlignment a{};
  if (j.is_string() && ParseTextAlignment(j.get<std::string>(), a)) {
    t.SetAlignment(a);
  } else if (j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() <= 8) {
    // The range was checked on a 64-bit read, so a huge number cannot wrap into 0..8 on this
    // narrower one. The numbers follow the order of the names in ParseTextAlignment(): 4 is the
    // same as "MiddleCenter".
    t.SetAlignment(static_cast<TextAlignment>(j.get<int>()));
  } else {
    engine::Console::Error("Text.alignment: unsuitable value " + j.dump());
  }
}

// [left, right, top, bottom]
void SetPadding(HorizontalOrVerticalLayoutGroup& g, const Json& j) {
  if (!j.is_array() || j.size() != 4) {
    engine::Console::Error("LayoutGroup.padding: unsuitable value " + j.dump());
    return;
  }
  // Values are gathered here first, so a bad third entry leaves the old padding whole instead of
  // half replaced.
  int v[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    // A number written with a fraction is refused, even 4.0, since JSON reads it as floating
    // point.
    if (!j[i].is_number_integer()) {
      engine::Console::Error("LayoutGroup.padding: unsuitable value " + j.dump());
      return;
    }
    v[i] = j[i].get<int>();
  }
  g.padding = {v[0], v[1], v[2], v[3]};
}

// These fields are stored directly with no layout run on the write, so the order in which a
// document lists them makes no difference here.
void RegisterLayoutTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Register<ContentSizeFitter>("ContentSizeFitter")
      .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
      .Field("verticalFit", &ContentSizeFitter::verticalFit);
  // The members end in an underscore but the authored names do not; renaming a member is free,
  // while renaming the string breaks existing documents.
  TypeRegistry::Register<LayoutElement>("LayoutElement")
      .Field("ignoreLayout", &LayoutElement::ignoreLayout)
      .Field("minWidth", &LayoutElement::minWidth_)
      .Field("minHeight", &LayoutElement::minHeight_)
      .Field("preferredWidth", &LayoutElement::preferredWidth_)
      .Field("preferredHeight", &LayoutElement::preferredHeight_)
      .Field("flexibleWidth", &LayoutElement::flexibleWidth_)
      .Field("flexibleHeight", &LayoutElement::flexibleHeight_);
  using Group = HorizontalOrVerticalLayoutGroup;
  // Registered under its own name so that the horizontal and vertical groups can both inherit one
  // field list, including the padding reader, which is typed on this base.
  TypeRegistry::Register<Group>("HorizontalOrVerticalLayoutGroup")
      .Field("padding", std::function<void(Group&, const Json&)>(&SetPadding))
      .Field("spacing", &Group::spacing)
      .Field("childAlignment", &Group::childAlignment)
      .Field("childControlWidth", &Group::childControlWidth)
      .Field("childControlHeight", &Group::childControlHeight)
      .Field("childForceExpandWidth", &Group::childForceExpandWidth)
      .Field("childForceExpandHeight", &Group::childForceExpandHeight);
  TypeRegistry::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup").Inherit<Group>();
  TypeRegistry::Register<VerticalLayoutGroup>("VerticalLayoutGroup").Inherit<Group>();
  // A content position authored past the viewport's edges is not corrected on loading: ScrollRect
  // clamps only while it is being dragged.
  TypeRegistry::Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("clamped", &ScrollRect::clamped);
}

}  // namespace

// Finding Button stands for the whole set. If a type of that name were already there from
// elsewhere, none of the types below would be added.
void RegisterTypes() {
  // Once per engine context: each starts with an empty registry.
  if (engine::TypeRegistry::Find("Button")) return;
  using engine::TypeRegistry;

  // Direct writes do not move anything by themselves. The placement is computed from all five
  // together when Apply() runs, first from OnCreate().
  TypeRegistry::Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);

  TypeRegistry::Register<Canvas>("Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("overrideSorting", &Canvas::overrideSorting)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("scaleFactor", &Canvas::scaleFactor);

  TypeRegistry::Register<CanvasScaler>("CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);

  // The color goes through its setter, while raycastTarget can be a plain member because
  // RaycastTopmost() reads it afresh for each point.
  TypeRegistry::Register<Graphic>("Graphic")
      .Field("color", Via<Graphic>("Graphic", "color", &Graphic::SetColor))
      .Field("raycastTarget", &Graphic::raycastTarget);

  // The setters mark the mesh dirty only when a value differs from the one held, so authoring a
  // default costs no rebuild. Alignment has its own reader because it accepts names as well as
  // numbers.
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
      .Field("border", Via<Image>("Image", "border", &Image::SetBorder))
      .Field("fillMethod", Via<Image>("Image", "fillMethod", &Image::SetFillMethod))
      .Field("fillOrigin", Via<Image>("Image", "fillOrigin", &Image::SetFillOrigin));

  TypeRegistry::Register<RawImage>("RawImage").Inherit<Graphic>();
  TypeRegistry::Register<RectMask2D>("RectMask2D");

  // Both are plain members: IsInteractable() reads the flag when asked, so there is nothing to
  // refresh after a write.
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

  // A value of 50 read before a maxValue of 100 is cut to the default maximum of 1 and stays 1
  // when the range grows. The value itself is set silently, but the range and wholeNumbers setters
  // do notify if they shift it.
  TypeRegistry::Register<Slider>("Slider")
      .Inherit<Selectable>()
      .Field("minValue", Via<Slider>("Slider", "minValue", &Slider::SetMinValue))
      .Field("maxValue", Via<Slider>("Slider", "maxValue", &Slider::SetMaxValue))
      .Field("wholeNumbers", Via<Slider>("Slider", "wholeNumbers", &Slider::SetWholeNumbers))
      .Field("value", Via<Slider>("Slider", "value", &Slider::SetValueWithoutNotify))
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect);

  RegisterLayoutTypes();
}

}  // namespace ui
