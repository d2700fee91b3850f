// Layout: texts' preferred sizes through a content size fitter, layout groups placing and
// sizing their children, the immediate rebuild leaving unchanged rects alone, and a scroll
// rect moved by drags.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Registration.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::SceneObject;
using engine::Vector2;

class LayoutTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    ui::RegisterTypes();
    ui::Canvas::SetScreenSize({1080, 1920});
    root_ = &SceneObject::Create("canvas");
    root_->AddComponent<ui::RectTransform>();
    root_->AddComponent<ui::Canvas>();
  }

  SceneObject& Rect(const std::string& name, SceneObject& parent, Vector2 size) {
    SceneObject& o = SceneObject::Create(name, parent.GetTransform());
    o.AddComponent<ui::RectTransform>().SetSizeDelta(size);
    return o;
  }
  static ui::RectTransform& RT(SceneObject& o) { return *o.GetComponent<ui::RectTransform>(); }
  // The rect's centre relative to its parent's rect centre.
  static Vector2 Centre(SceneObject& o) {
    const engine::Vector3 p = o.GetTransform().localPosition();
    const engine::Rect r = RT(o).rect();
    return {p.x + r.center().x, p.y + r.center().y};
  }

  SceneObject* root_ = nullptr;
};

// A fitted text is as wide as its unwrapped line, and as tall as its lines wrapped at its width;
// the preferred width of a longer text is larger, a line break makes it taller.
TEST_F(LayoutTest, ContentSizeFitterSizesATextToItsPreferredSize) {
  SceneObject& label = Rect("label", *root_, {10, 10});
  auto& text = label.AddComponent<ui::Text>();
  text.SetFontSize(30);
  auto& fitter = label.AddComponent<ui::ContentSizeFitter>();
  fitter.horizontalFit = ui::FitMode::PreferredSize;
  fitter.verticalFit = ui::FitMode::PreferredSize;

  text.SetText("Hello");
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(label));
  const engine::Rect one = RT(label).rect();
  EXPECT_GT(one.width, 50);
  EXPECT_LT(one.width, 120);
  EXPECT_GT(one.height, 25);
  EXPECT_LT(one.height, 50);

  text.SetText("Hello Hello");
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(label));
  EXPECT_GT(RT(label).rect().width, one.width * 1.8f);

  text.SetText("Hello\nHello");
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(label));
  EXPECT_NEAR(RT(label).rect().width, one.width, 1);
  EXPECT_NEAR(RT(label).rect().height, 2 * one.height, one.height * 0.3f);

  // Width fixed and height fitted: the text wraps at the width and grows taller.
  fitter.horizontalFit = ui::FitMode::Unconstrained;
  RT(label).SetSizeDelta({one.width * 1.2f, 10});
  text.SetText("Hello Hello Hello");
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(label));
  EXPECT_NEAR(RT(label).rect().width, one.width * 1.2f, 0.01f);
  EXPECT_GT(RT(label).rect().height, 2.5f * one.height);
}

// A vertical group stacks its children from the top inside the padding with the spacing; a
// horizontal one shares the spare width among children that expand; a fitter on the group
// sizes it to its content; children that ignore layout or are inactive take no place.
TEST_F(LayoutTest, LayoutGroupsPlaceAndSizeTheirChildren) {
  SceneObject& column = Rect("column", *root_, {200, 400});
  auto& v = column.AddComponent<ui::VerticalLayoutGroup>();
  v.padding = {10, 20, 30, 40};  // left, right, top, bottom
  v.spacing = 5;
  v.childControlHeight = false;  // the children keep their heights
  v.childForceExpandHeight = false;
  SceneObject& a = Rect("a", column, {50, 60});
  SceneObject& hidden = Rect("hidden", column, {50, 500});
  hidden.SetActive(false);
  SceneObject& b = Rect("b", column, {50, 80});
  SceneObject& loose = Rect("loose", column, {50, 70});
  loose.AddComponent<ui::LayoutElement>().ignoreLayout = true;
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(column));

  // Widths: controlled and expanded to the inner width 200 - 30; x centre at 10 + 85 - 100.
  EXPECT_FLOAT_EQ(RT(a).rect().width, 170);
  EXPECT_FLOAT_EQ(Centre(a).x, -5);
  // Heights kept; a from 30 below the top, b 5 below a.
  EXPECT_FLOAT_EQ(RT(a).rect().height, 60);
  EXPECT_FLOAT_EQ(Centre(a).y, 200 - 30 - 30);
  EXPECT_FLOAT_EQ(Centre(b).y, 200 - 30 - 60 - 5 - 40);
  EXPECT_FLOAT_EQ(RT(loose).rect().width, 50) << "left alone";
  EXPECT_FLOAT_EQ(v.preferredHeight(), 30 + 60 + 5 + 80 + 40);

  // Fitted to its content: the column's height is its preferred height.
  auto& fit = column.AddComponent<ui::ContentSizeFitter>();
  fit.verticalFit = ui::FitMode::PreferredSize;
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(column));
  EXPECT_FLOAT_EQ(RT(column).rect().height, 215);
  EXPECT_FLOAT_EQ(Centre(a).y, 107.5f - 30 - 30);

  // A row of 300 with two children of preferred widths 40 and 100 (layout elements): the
  // 160 spare units go half to each.
  SceneObject& row = Rect("row", *root_, {300, 50});
  auto& h = row.AddComponent<ui::HorizontalLayoutGroup>();
  h.spacing = 0;
  SceneObject& c = Rect("c", row, {0, 0});
  c.AddComponent<ui::LayoutElement>().preferredWidth_ = 40;
  SceneObject& d = Rect("d", row, {0, 0});
  d.AddComponent<ui::LayoutElement>().preferredWidth_ = 100;
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(row));
  EXPECT_FLOAT_EQ(RT(c).rect().width, 120);
  EXPECT_FLOAT_EQ(RT(d).rect().width, 180);
  EXPECT_FLOAT_EQ(Centre(d).x, -150 + 120 + 90);
  EXPECT_FLOAT_EQ(RT(d).rect().height, 50);

  // Without expansion the row's children keep their preferred widths, centred by alignment.
  h.childForceExpandWidth = false;
  h.childAlignment = 1;  // UpperCenter
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(row));
  EXPECT_FLOAT_EQ(RT(c).rect().width, 40);
  EXPECT_FLOAT_EQ(Centre(c).x, -70 + 20);
}

// A second rebuild with nothing changed leaves every graphic clean.
TEST_F(LayoutTest, ARebuildWithNothingChangedDirtiesNothing) {
  SceneObject& column = Rect("column", *root_, {200, 400});
  column.AddComponent<ui::VerticalLayoutGroup>();
  SceneObject& label = Rect("label", column, {0, 0});
  auto& text = label.AddComponent<ui::Text>();
  text.SetText("steady");
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(column));
  const engine::Vector3 at = label.GetTransform().localPosition();
  const uint64_t version = text.version();
  const Vector2 size = RT(label).sizeDelta;
  ui::LayoutRebuilder::ForceRebuildLayoutImmediate(RT(column));
  EXPECT_EQ(text.version(), version);
  EXPECT_TRUE(label.GetTransform().localPosition() == at);
  EXPECT_TRUE(RT(label).sizeDelta == size);
}

// Drags over a scroll view move its content by the pointer's movement on the allowed axes,
// clamped so the content keeps covering the view.
TEST_F(LayoutTest, ScrollRectFollowsDragsWithinItsContent) {
  SceneObject& view = Rect("view", *root_, {100, 100});
  auto& scroll = view.AddComponent<ui::ScrollRect>();
  SceneObject& content = Rect("content", view, {100, 300});
  scroll.content = RT(content);
  scroll.horizontal = false;
  ui::EventSystem::SetDragThreshold(5);

  ui::EventSystem::PointerDown(view, {50, 50});
  ui::EventSystem::PointerMove(&view, {80, 90});
  EXPECT_TRUE(scroll.dragging());
  EXPECT_FLOAT_EQ(RT(content).anchoredPosition.x, 0);
  EXPECT_FLOAT_EQ(RT(content).anchoredPosition.y, 40);
  ui::EventSystem::PointerMove(&view, {80, 500});  // pulled past the content's end
  EXPECT_FLOAT_EQ(RT(content).anchoredPosition.y, 100);
  ui::EventSystem::PointerUp(&view, {80, 500});
  EXPECT_FALSE(scroll.dragging());
}

}  // namespace
