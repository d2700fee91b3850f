#pragma once
// Registers the UI widget types and their authored fields with the engine's type registry, so
// templates and scenes can hold them. Safe to call more than once; call before loading any
// document with UI components.
//
// Type names and fields:
//   RectTransform  anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta   ([x, y])
//   Canvas         renderMode (0 overlay, 1 camera, 2 world), sortingOrder, overrideSorting,
//                  planeDistance,
//                  scaleFactor
//   Graphic        color, raycastTarget                  (inherited by Text and Image)
//   Text           text, font, fontSize, alignment ("MiddleCenter" or 0..8), lineSpacing,
//                  richText, horizontalOverflow, verticalOverflow
//   Image          sprite, type, fillAmount, preserveAspect, border, fillMethod (0 horizontal,
//                  1 vertical), fillOrigin
//   RawImage       -                                     (its texture is set in code)
//   RectMask2D     -
//   Selectable     interactable, targetGraphic           (inherited by Button, Toggle, Slider)
//   Button         -
//   Toggle         isOn, graphic
//   Slider         minValue, maxValue, wholeNumbers, value, fillRect, handleRect
//                  (write the range before the value: values are clamped as they are read)
//   ContentSizeFitter  horizontalFit, verticalFit (0 unconstrained, 1 min, 2 preferred)
//   LayoutElement  ignoreLayout, minWidth, minHeight, preferredWidth, preferredHeight,
//                  flexibleWidth, flexibleHeight
//   HorizontalLayoutGroup, VerticalLayoutGroup  padding [left, right, top, bottom], spacing,
//                  childAlignment (0..8), childControlWidth, childControlHeight,
//                  childForceExpandWidth, childForceExpandHeight
//   ScrollRect     content, viewport, horizontal, vertical, clamped

namespace ui {

void RegisterTypes();

}  // namespace ui
