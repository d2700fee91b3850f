#pragma once
// Automatic layout: elements report minimum, preferred and flexible sizes; controllers (content
// size fitters, layout groups) set rect sizes and positions from them.
//
// LayoutRebuilder::ForceRebuildLayoutImmediate(rect) runs the whole pass synchronously on the
// rect's subtree: widths first (inputs bottom-up, then controllers top-down), then heights, so a
// wrapped text's preferred height follows the width it was just given. The pass only writes
// rect fields that change, so a graphic whose rect stays the same is not rebuilt.
//
// Axis 0 is horizontal, 1 vertical. A size of -1 from an element means "no opinion".

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

class RectTransform;

// What a component tells layouts about its object's size.
class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const { return 0; }
  virtual float preferredWidth() const { return 0; }
  virtual float flexibleWidth() const { return -1; }
  virtual float minHeight() const { return 0; }
  virtual float preferredHeight() const { return 0; }
  virtual float flexibleHeight() const { return -1; }
  // Among several elements on one object, the higher priority's opinion wins.
  virtual int layoutPriority() const { return 0; }
};

// A component that sets rect sizes or positions during the layout pass.
class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

// Authored overrides of an object's layout sizes (-1: not set); ignoreLayout takes the object
// out of its parent's layout group.
class LayoutElement : public engine::Component, public ILayoutElement {
 public:
  bool ignoreLayout = false;
  float minWidth_ = -1, minHeight_ = -1;
  float preferredWidth_ = -1, preferredHeight_ = -1;
  float flexibleWidth_ = -1, flexibleHeight_ = -1;

  float minWidth() const override { return minWidth_; }
  float preferredWidth() const override { return preferredWidth_; }
  float flexibleWidth() const override { return flexibleWidth_; }
  float minHeight() const override { return minHeight_; }
  float preferredHeight() const override { return preferredHeight_; }
  float flexibleHeight() const override { return flexibleHeight_; }
  int layoutPriority() const override { return 1; }
};

namespace LayoutUtility {
// The object's sizes from its active elements (0 for min and preferred, 0 for flexible, when
// none has an opinion). The preferred size is never below the minimum.
float GetMinSize(const RectTransform& rect, int axis);
float GetPreferredSize(const RectTransform& rect, int axis);
float GetFlexibleSize(const RectTransform& rect, int axis);
}  // namespace LayoutUtility

enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

// Sizes its own rect to the object's minimum or preferred size on each axis it fits.
class ContentSizeFitter : public engine::Component, public ILayoutController {
 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void SetHorizontalFit(FitMode m) { horizontalFit = m; }
  void SetVerticalFit(FitMode m) { verticalFit = m; }

  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  void Fit(int axis, FitMode mode);
};

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

// Lays the active children of its object (with a RectTransform, not ignoring layout) out in a
// row or a column inside the padding, in sibling order.
class HorizontalOrVerticalLayoutGroup : public engine::Component,
                                        public ILayoutElement,
                                        public ILayoutController {
 public:
  RectOffset padding;
  float spacing = 0;
  // Where children sit when they do not fill the rect: UpperLeft 0 ... LowerRight 8.
  int childAlignment = 0;
  bool childControlWidth = true;  // the group sets child widths (else it only places them)
  bool childControlHeight = true;
  bool childForceExpandWidth = true;  // children share the spare room
  bool childForceExpandHeight = true;

  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1); }
  float minWidth() const override { return total_[0].min; }
  float preferredWidth() const override { return total_[0].preferred; }
  float flexibleWidth() const override { return total_[0].flexible; }
  float minHeight() const override { return total_[1].min; }
  float preferredHeight() const override { return total_[1].preferred; }
  float flexibleHeight() const override { return total_[1].flexible; }

  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1); }

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

 private:
  struct Sizes {
    float min = 0, preferred = 0, flexible = 0;
  };
  void CalcAlongAxis(int axis);
  void SetChildrenAlongAxis(int axis);
  Sizes ChildSizes(const RectTransform& child, int axis) const;
  float StartOffset(int axis, float requiredWithoutPadding) const;
  template <class F>
  void ForEachChild(F&& fn) const;

  bool vertical_;
  Sizes total_[2];
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

class LayoutRebuilder {
 public:
  static void ForceRebuildLayoutImmediate(RectTransform& rect);
};

// Sets a rect's size on one axis, its anchors kept: sizeDelta follows from the parent's size.
void SetSizeWithCurrentAnchors(RectTransform& rect, int axis, float size);

}  // namespace ui
