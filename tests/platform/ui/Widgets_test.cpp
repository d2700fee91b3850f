/*
 * Drives buttons, sliders and toggles by handing scene objects straight to the event system, with
 * no raycast and no drawing, and judges them by listener counts, recorded values and rect numbers.
 * A press goes down on one object and up on another or on nothing, and the widget that reacts may
 * be an ancestor of the object named. The event system is reached through static calls, so its
 * pointer state outlasts a single case; that is why each press here is paired with a release. The
 * last tests build trees from JSON templates and copy them with Instantiate, checking that
 * references resolve inside the new tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Document.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Find.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Registration.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
using ui::EventSystem;

// Fixture for tests that need the widget types and a known screen size but no renderer.
class UiTest : public korvo::test::EngineTest {
 protected:
  // Templates name components by type string, so the types are registered before a test parses
  // one. The rect test's numbers rest on this screen size: half of it is (540, 960).
  void SetUp() override {
    ui::RegisterTypes();
    ui::Canvas::SetScreenSize({1080, 1920});
  }

  // Without a parent the object becomes a root. The parent is given at creation, so the
  // RectTransform is added to an object already in its place in the tree.
  SceneObject& Make(const std::string& name, SceneObject* parent = nullptr) {
    SceneObject& o =
        parent ? SceneObject::Create(name, parent->GetTransform()) : SceneObject::Create(name);
    o.AddComponent<ui::RectTransform>();
    return o;
  }
};

// A button with a caption child, and a second button beside it.
struct TwoButtons {
  SceneObject* ok;
  SceneObject* okText;
  SceneObject* okIcon;
  SceneObject* no;
  // The click handlers capture the struct by reference and write here, so it has to stay alive for
  // as long as clicks can arrive.
  int okClicks = 0, noClicks = 0;
};

// A click needs press and release to lead to the same button, not to the same object: Text and
// Icon carry no button, but both sit under Ok, so going down on one and up on the other counts
// once for Ok.
TEST_F(UiTest, ClickFiresOnlyOnReleaseOverThePressedButton) {
  SceneObject& root = Make("root");
  root.AddComponent<ui::Canvas>();
  TwoButtons b;
  b.ok = &Make("Ok", &root);
  b.okText = &Make("Text", b.ok);
  b.okIcon = &Make("Icon", b.ok);
  b.no = &Make("No", &root);
  auto& ok = b.ok->AddComponent<ui::Button>();
  auto& no = b.no->AddComponent<ui::Button>();
  ok.onClick += [&] { ++b.okClicks; };
  no.onClick += [&] { ++b.noClicks; };

  // ok and no are the clicks expected from that case alone.
  struct Case {
    const char* what;
    SceneObject* down;
    SceneObject* up;
    int ok, no;
  };
  const std::vector<Case> cases{
      {"press and release on the button", b.ok, b.ok, 1, 0},
      {"press on the caption, release on another child", b.okText, b.okIcon, 1, 0},
      {"press on the button, release on the other one", b.ok, b.no, 0, 0},
      {"press on the other button, release on this one", b.no, b.ok, 0, 0},
      {"press on the button, release over nothing", b.ok, nullptr, 0, 0},
      {"press on the bare canvas, release on the button", &root, b.ok, 0, 0},
  };
  for (const Case& c : cases) {
    // Counts start from zero for each case, so an unwanted click is reported under the case that
    // caused it.
    b.okClicks = b.noClicks = 0;
    EventSystem::PointerDown(*c.down);
    EventSystem::PointerUp(c.up);
    EXPECT_EQ(b.okClicks, c.ok) << c.what;
    EXPECT_EQ(b.noClicks, c.no) << c.what;
  }
}

// Each obstacle is undone before the next is tried, so a zero count can be put down to one cause.
TEST_F(UiTest, NoClickWhenNotInteractableInactiveDisabledOrDragged) {
  SceneObject& root = Make("root");
  SceneObject& o = Make("Button", &root);
  auto& button = o.AddComponent<ui::Button>();
  int clicks = 0;
  button.onClick += [&] { ++clicks; };

  // Press is called directly here, with no event system between, so the button itself has to
  // refuse.
  button.interactable = false;
  button.Press();
  EXPECT_EQ(clicks, 0);
  button.interactable = true;

  button.SetEnabled(false);
  EventSystem::Click(o);
  EXPECT_EQ(clicks, 0);
  button.SetEnabled(true);

  o.SetActive(false);
  EventSystem::Click(o);
  EXPECT_EQ(clicks, 0);
  o.SetActive(true);

  // A press that turns into a drag of a draggable ancestor is no click.
  SceneObject& list = Make("List", nullptr);
  // The slider is here just to make List draggable; its value is not looked at.
  auto& slider = list.AddComponent<ui::Slider>();
  (void)slider;
  SceneObject& item = Make("Item", &list);
  auto& itemButton = item.AddComponent<ui::Button>();
  int itemClicks = 0;
  itemButton.onClick += [&] { ++itemClicks; };
  EventSystem::PointerDown(item, {0, 0});
  // One unit past the threshold turns the press into a drag, which costs the item its click. Half
  // the threshold, below, is still a press and clicks, which also shows that the cancelled press
  // left nothing behind.
  EventSystem::PointerMove(&item, {EventSystem::dragThreshold() + 1, 0});
  EventSystem::PointerUp(&item, {EventSystem::dragThreshold() + 1, 0});
  EXPECT_EQ(itemClicks, 0);
  EventSystem::PointerDown(item, {0, 0});
  EventSystem::PointerMove(&item, {EventSystem::dragThreshold() / 2, 0});
  EventSystem::PointerUp(&item, {EventSystem::dragThreshold() / 2, 0});
  EXPECT_EQ(itemClicks, 1);

  // With every obstacle undone the same listener fires, so the zeros above did not come from a
  // listener that was never connected.
  button.Press();
  EXPECT_EQ(clicks, 1);
}

// Both buttons sit on one object, and the first handler destroys it while the click is still being
// delivered. Delivery has to stop there instead of going on to the second button.
TEST_F(UiTest, AClickHandlerMayDestroyTheButton) {
  SceneObject& o = Make("Button");
  auto& first = o.AddComponent<ui::Button>();
  auto& second = o.AddComponent<ui::Button>();
  int secondClicks = 0;
  first.onClick += [&] { engine::DestroyImmediate(o); };
  second.onClick += [&] { ++secondClicks; };
  EventSystem::Click(o);
  // From here o, first and second refer to destroyed objects, so the checks read just the local
  // counter and the event system.
  EXPECT_EQ(secondClicks, 0);
  EXPECT_FALSE(EventSystem::Pointer(0).has_value());
}

TEST_F(UiTest, RectTransformPlacesChildrenInsideTheCanvas) {
  SceneObject& canvas = Make("Canvas");
  canvas.AddComponent<ui::Canvas>();
  SceneObject& panel = Make("Panel", &canvas);
  auto& prt = *panel.GetComponent<ui::RectTransform>();
  prt.anchorMin = {0, 0};
  prt.anchorMax = {1, 1};
  prt.sizeDelta = {-80, -120};  // 40 / 60 margins
  // Fields written directly need Apply to take effect. The panel stretches over the 1080x1920
  // canvas, so its size is 1080 - 80 by 1920 - 120, or 1000x1800, about a centred pivot.
  prt.Apply();
  EXPECT_EQ(prt.rect(), engine::Rect(-500, -900, 1000, 1800));

  SceneObject& corner = Make("Corner", &panel);
  auto& crt = *corner.GetComponent<ui::RectTransform>();
  crt.anchorMin = crt.anchorMax = {1, 1};  // top right of the panel
  crt.pivot = {1, 1};
  crt.sizeDelta = {200, 100};
  // The setter comes last, so the anchors, pivot and size written before it are placed with it and
  // no Apply is needed. With the pivot at the top right, the rect runs from (-200, -100) to (0,
  // 0).
  crt.SetAnchoredPosition({-10, -20});
  EXPECT_EQ(crt.rect(), engine::Rect(-200, -100, 200, 100));
  // The panel's top right corner is (500, 900) from its centre; adding (-10, -20) gives (490,
  // 880).
  engine::Vector3 p = corner.GetTransform().localPosition();
  EXPECT_FLOAT_EQ(p.x, 490);
  EXPECT_FLOAT_EQ(p.y, 880);
  // The pivot lands at (540 + 490, 960 + 880) = (1030, 1840), which is the top right corner;
  // taking off the 200x100 size gives the bottom left one.
  auto corners = crt.GetWorldCorners();
  // An overlay canvas spans the screen: world units are its pixels, the centre at (540, 960).
  EXPECT_FLOAT_EQ(corners[0].x, 830);  // bottom-left
  EXPECT_FLOAT_EQ(corners[0].y, 1740);
  EXPECT_FLOAT_EQ(corners[2].x, 1030);  // top-right
  EXPECT_FLOAT_EQ(corners[2].y, 1840);

  // A change of the parent's size re-places the children.
  prt.SetSizeDelta({0, 0});
  // The panel now fills the canvas, so its corner is at (540, 960) and the child moves to (530,
  // 940) without a call on the child.
  p = corner.GetTransform().localPosition();
  EXPECT_FLOAT_EQ(p.x, 530);
  EXPECT_FLOAT_EQ(p.y, 940);
}

TEST_F(UiTest, SliderClampsNotifiesAndStretchesItsFill) {
  SceneObject& o = Make("Slider");
  o.GetComponent<ui::RectTransform>()->sizeDelta = {400, 40};
  SceneObject& fill = Make("Fill", &o);
  auto& slider = o.AddComponent<ui::Slider>();
  slider.fillRect = engine::Ref<ui::RectTransform>(fill.GetComponent<ui::RectTransform>());
  std::vector<float> seen;
  slider.onValueChanged += [&](float v) { seen.push_back(v); };

  slider.SetValue(0.25f);
  slider.SetValue(0.25f);  // no change, no call
  slider.SetValue(7);      // clamped to 1
  slider.SetValueWithoutNotify(0.5f);
  // The silent 0.5 is missing from the list, yet the fill has followed it: skipping the listeners
  // does not skip the visuals.
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 1}));
  EXPECT_FLOAT_EQ(fill.GetComponent<ui::RectTransform>()->anchorMax.x, 0.5f);

  slider.SetMaxValue(10);
  slider.SetWholeNumbers(true);
  // 3.6 rounds to 4, and 4 on the range 0 to 10 is 0.4 normalized.
  slider.SetValue(3.6f);
  EXPECT_FLOAT_EQ(slider.value(), 4);
  EXPECT_FLOAT_EQ(slider.normalizedValue(), 0.4f);

  // Dragging a quarter of the width adds a quarter of the range.
  EventSystem::PointerDown(o, {0, 0});
  EventSystem::PointerMove(&o, {100, 0});
  EventSystem::PointerUp(&o, {100, 0});
  // 6.5 is a tie and is expected to go up; rounding halves to even would give 6.
  EXPECT_FLOAT_EQ(slider.value(), 7);  // 4 + 2.5, rounded to a whole number
}

// The toggle starts on, so the first click turns it off and disables the mark. The second can
// still go through the check because Click is given the object itself, whether or not its image is
// enabled.
TEST_F(UiTest, ToggleFlipsOnClickAndShowsItsCheck) {
  SceneObject& o = Make("Toggle");
  SceneObject& check = Make("Check", &o);
  auto& mark = check.AddComponent<ui::Image>();
  auto& toggle = o.AddComponent<ui::Toggle>();
  toggle.graphic = engine::Ref<ui::Graphic>(&mark);
  std::vector<bool> seen;
  toggle.onValueChanged += [&](bool on) { seen.push_back(on); };
  EventSystem::Click(o);
  EXPECT_FALSE(toggle.isOn());
  EXPECT_FALSE(mark.enabled());
  EventSystem::Click(check);  // a click on the check lands on the toggle
  EXPECT_TRUE(toggle.isOn());
  EXPECT_TRUE(mark.enabled());
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(UiTest, AToggleGroupKeepsOneToggleOn) {
  auto tmpl = engine::Template::Parse(R"({
    "name": "Tabs", "components": [{"type": "ToggleGroup"}],
    "children": [
      {"name": "A", "components": [{"type": "Toggle", "fields": {"isOn": true, "group": ""}}]},
      {"name": "B", "components": [{"type": "Toggle", "fields": {"isOn": false, "group": ""}}]}]})");
  ASSERT_TRUE(tmpl);
  SceneObject* root = engine::Instantiate(tmpl.value());
  ASSERT_NE(root, nullptr);
  auto* group = root->GetComponent<ui::ToggleGroup>();
  auto* a = ui::Find<ui::Toggle>(*root, "A");
  auto* b = ui::Find<ui::Toggle>(*root, "B");
  ASSERT_TRUE(group && a && b);
  // The group reference has to be resolved during Instantiate; without it the toggles would be
  // independent and the checks below would mean nothing.
  ASSERT_EQ(a->group(), group);

  std::vector<bool> seenA;
  a->onValueChanged += [&](bool on) { seenA.push_back(on); };
  EventSystem::Click(b->Object());
  EXPECT_TRUE(b->isOn());
  EXPECT_FALSE(a->isOn());
  // A is switched off by its group, not by a click, and its listener still hears of it, once.
  EXPECT_EQ(seenA, (std::vector<bool>{false}));
  EventSystem::Click(b->Object());  // the group's last toggle on stays on
  EXPECT_TRUE(b->isOn());
  group->allowSwitchOff = true;
  EventSystem::Click(b->Object());
  EXPECT_FALSE(group->AnyTogglesOn());

  // A copied tree is a group of its own.
  SceneObject* copy = engine::Instantiate(*root);
  auto* copyA = ui::Find<ui::Toggle>(*copy, "A");
  // The reference is moved to the copy's own group. Turning on both A toggles then shows the
  // separation: in a shared group the second would switch off the first.
  ASSERT_EQ(copyA->group(), copy->GetComponent<ui::ToggleGroup>());
  copyA->SetIsOn(true);
  a->SetIsOn(true);
  EXPECT_TRUE(copyA->isOn());
  // Leaving the group ends its hold.
  b->SetGroup(nullptr);
  b->SetIsOn(true);
  // A was on when B came on outside the group, so it stays on.
  EXPECT_TRUE(a->isOn());
}

TEST_F(UiTest, WidgetsAreAuthoredInTemplates) {
  auto tmpl = engine::Template::Parse(R"({
    "name": "Dialog",
    "components": [{"type": "RectTransform"}, {"type": "Canvas", "fields": {"sortingOrder": 5}}],
    "children": [{
      "name": "bg",
      "components": [{"type": "RectTransform", "fields": {"sizeDelta": [600, 300]}},
                     {"type": "Image", "fields": {"sprite": "ui/panel", "color": [0, 0, 0, 0.5],
                                                  "fillAmount": 3}}],
      "children": [
        {"name": "Title", "components": [{"type": "RectTransform"},
          {"type": "Text", "fields": {"text": "标题", "fontSize": 40, "alignment": "MiddleCenter",
                                      "color": [1, 0, 0]}}]},
        {"name": "Ok", "components": [{"type": "RectTransform"}, {"type": "Image"},
          {"type": "Button", "fields": {"interactable": false, "targetGraphic": "bg/Ok"}}]},
        {"name": "Bar", "components": [{"type": "RectTransform"},
          {"type": "Slider", "fields": {"minValue": 10, "maxValue": 20, "value": 15,
                                        "fillRect": "bg/Bar/Fill"}}],
         "children": [{"name": "Fill", "components": [{"type": "RectTransform"}]}]}
      ]}]})");
  ASSERT_TRUE(tmpl);
  // Capturing starts before Instantiate, since that is where errors in authored fields would be
  // logged.
  engine::ConsoleCapture log;
  SceneObject* root = engine::Instantiate(tmpl.value());
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(log.Lines(engine::LogLevel::Error).empty());
  EXPECT_EQ(root->GetComponent<ui::Canvas>()->sortingOrder, 5);

  auto* image = ui::Find<ui::Image>(*root, "bg");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->sprite(), "ui/panel");
  // The authored 3 is clamped to 1.
  EXPECT_FLOAT_EQ(image->fillAmount(), 1);
  EXPECT_FLOAT_EQ(image->color().a, 0.5f);

  auto* title = ui::Find<ui::Text>(*root, "bg/Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "标题");
  EXPECT_EQ(title->fontSize(), 40);
  EXPECT_EQ(title->alignment(), ui::TextAlignment::MiddleCenter);
  // Three authored components leave alpha at 1.
  EXPECT_EQ(title->color(), engine::Color(1, 0, 0, 1));

  auto* ok = ui::Find<ui::Button>(*root, "bg/Ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->interactable);
  EXPECT_EQ(ok->targetGraphic.Get(), ui::Find<ui::Image>(*root, "bg/Ok"));
  // Find gives null both for a path that does not exist and for an object that lacks the component
  // asked for.
  EXPECT_EQ(ui::Find<ui::Button>(*root, "bg/Missing"), nullptr);
  EXPECT_EQ(ui::Find<ui::Text>(*root, "bg/Ok"), nullptr);

  auto* bar = ui::Find<ui::Slider>(*root, "bg/Bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_FLOAT_EQ(bar->value(), 15);
  // (15 - 10) / (20 - 10) = 0.5, so the authored value reaches the fill without a SetValue call.
  EXPECT_FLOAT_EQ(ui::Find<ui::RectTransform>(*root, "bg/Bar/Fill")->anchorMax.x, 0.5f);

  // A copy of the tree keeps authored state and references, not run-time listeners.
  int clicks = 0;
  // The template authored this as false. It is turned on before copying so that the copy's silent
  // press points to the listener staying behind, not to a button that refuses.
  ok->interactable = true;
  ok->onClick += [&] { ++clicks; };
  SceneObject* copy = engine::Instantiate(*root);
  ASSERT_NE(copy, nullptr);
  auto* copyOk = ui::Find<ui::Button>(*copy, "bg/Ok");
  ASSERT_NE(copyOk, nullptr);
  // The copy's reference has to lead to the copy's image, not back to the original's.
  EXPECT_EQ(copyOk->targetGraphic.Get(), ui::Find<ui::Image>(*copy, "bg/Ok"));
  EXPECT_EQ(ui::Find<ui::Text>(*copy, "bg/Title")->text(), "标题");
  copyOk->Press();
  EXPECT_EQ(clicks, 0);
  ok->Press();
  EXPECT_EQ(clicks, 1);
}

// A wrong type and an unknown enum name are both reported by type and field, and neither stops the
// object from being built or the valid text beside them from being applied.
TEST_F(UiTest, BadAuthoredValuesAreReportedAndLeaveDefaults) {
  auto tmpl = engine::Template::Parse(R"({"name": "T", "components": [
      {"type": "Text", "fields": {"fontSize": "big", "alignment": "Sideways", "text": "ok"}}]})");
  ASSERT_TRUE(tmpl);
  engine::ConsoleCapture log;
  SceneObject* root = engine::Instantiate(tmpl.value());
  ASSERT_NE(root, nullptr);
  auto* text = root->GetComponent<ui::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->fontSize(), 14);
  EXPECT_EQ(text->alignment(), ui::TextAlignment::UpperLeft);
  EXPECT_EQ(text->text(), "ok");
  EXPECT_TRUE(log.Contains("Text.fontSize"));
  EXPECT_TRUE(log.Contains("Text.alignment"));
}

}  // namespace
