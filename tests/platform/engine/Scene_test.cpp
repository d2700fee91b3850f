/*
 * Builds scene objects from JSON templates, clones them and switches between scenes, then checks
 * the live objects that result. The fixture registers three component types with the type
 * registry; documents refer to them by those names, so registration has to come before any build.
 * One shared dialog document supplies the template and clone cases. Components record what their
 * hooks saw, either in their own members or in the shared log, which lets a test check the order
 * of events and not only the end state.
 */
#include "platform/engine/Console.h"
#include "platform/engine/Document.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeRegistry.h"
#include "tests/platform/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using engine::Engine;
using engine::Json;
using engine::LoadMode;
using engine::Ref;
using engine::SceneManager;
using engine::SceneObject;

// Documents give this enum as its number, so 2 selects Auto.
enum class Mode { Off, On, Auto };

struct Label : engine::Component {
  std::string Text;
  int Size = 12;
  float Alpha = 1;
  Mode Kind = Mode::Off;
  engine::Color Tint;
  std::vector<int> Steps;
  std::string createdWithText;  // what OnCreate saw: fields are applied before hooks

 protected:
  void OnCreate() override { createdWithText = Text; }
};

// References of several target types, filled from paths in a document. For a template the path
// starts below the root object, so "Header/Caption" does not name the dialog itself.
struct Panel : engine::Component {
  Ref<Label> Title;
  Ref<SceneObject> Body;
  Ref<engine::Transform> Anchor;
  std::vector<Ref<Label>> All;
  // Bound to a path that matches no child. It has to stay empty without stopping the other
  // references from resolving.
  Ref<Label> Missing;
  // Recorded inside the hook, because a check after Instantiate returns could not tell whether
  // Title was set before or after OnCreate ran.
  bool titleSeenAtCreate = false;

 protected:
  void OnCreate() override { titleSeenAtCreate = static_cast<bool>(Title); }
};

// Has no fields; it serves as a type to search for after a scene change, showing that its object
// survived.
struct Keeper : engine::Component {};

class SceneTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::TypeRegistry::Register<Label>("Label")
        .Field("Text", &Label::Text)
        .Field("Size", &Label::Size)
        .Field("Alpha", &Label::Alpha)
        .Field("Kind", &Label::Kind)
        .Field("Tint", &Label::Tint)
        .Field("Steps", &Label::Steps);
    engine::TypeRegistry::Register<Panel>("Panel")
        .Field("Title", &Panel::Title)
        .Field("Body", &Panel::Body)
        .Field("Anchor", &Panel::Anchor)
        .Field("All", &Panel::All)
        .Field("Missing", &Panel::Missing);
    engine::TypeRegistry::Register<Keeper>("Keeper");
  }
};

// Two entries are wrong on purpose: "Size": "big" puts text in an int field, and "Nope" names no
// child. Both are tolerated with a console message, unlike the structural faults that make a whole
// document fail.
const char* kPanel = R"({
  "name": "Dialog", "tag": "UI", "layer": 5,
  "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]},
  "components": [{"type": "Panel", "fields": {
      "Title": "Header/Caption", "Body": "Body", "Anchor": "",
      "All": ["Header/Caption", {"path": "Body", "component": "Label"}],
      "Missing": "Nope"}}],
  "children": [
    {"name": "Header", "children": [
      {"name": "Caption", "components": [{"type": "Label", "fields": {
          "Text": "你好", "Size": 20, "Alpha": 0.5, "Kind": 2, "Tint": [1, 0, 0],
          "Steps": [1, 2, 3]}}]}]},
    {"name": "Body", "active": false,
     "components": [{"type": "Label", "enabled": false, "fields": {"Size": "big"}}]}
  ]})";

TEST_F(SceneTest, TemplateBuildsFieldsAndResolvesIntraDocumentReferences) {
  engine::ConsoleCapture capture;
  auto tmpl = engine::Template::Parse(kPanel, "Dialog");
  ASSERT_TRUE(tmpl);
  SceneObject* dialog = engine::Instantiate(tmpl.value());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->tag(), "UI");
  EXPECT_EQ(dialog->layer(), 5);
  EXPECT_EQ(dialog->GetTransform().localPosition(), engine::Vector3(1, 2, 3));

  auto* caption = dialog->GetTransform().Find("Header/Caption");
  ASSERT_NE(caption, nullptr);
  auto* label = caption->Object().GetComponent<Label>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Text, "你好");
  EXPECT_EQ(label->createdWithText, "你好");
  EXPECT_EQ(label->Size, 20);
  EXPECT_EQ(label->Alpha, 0.5f);
  EXPECT_EQ(label->Kind, Mode::Auto);
  EXPECT_EQ(label->Tint, engine::Color(1, 0, 0, 1));
  EXPECT_EQ(label->Steps, (std::vector<int>{1, 2, 3}));
  // The parent's scale of 2 does not show here: Header and Caption sit at local zero, and zero
  // scaled is still zero, which leaves the dialog's own (1, 2, 3).
  EXPECT_EQ(caption->position(), engine::Vector3(1, 2, 3)) << "children at the local origin";

  auto* panel = dialog->GetComponent<Panel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->titleSeenAtCreate) << "references resolve before OnCreate";
  EXPECT_EQ(panel->Title.Get(), label);
  SceneObject* body = &dialog->GetTransform().Find("Body")->Object();
  // Body is inactive in the document, yet the reference to it resolves like any other.
  EXPECT_EQ(panel->Body.Get(), body);
  EXPECT_EQ(panel->Anchor.Get(), &dialog->GetTransform());
  ASSERT_EQ(panel->All.size(), 2u);
  EXPECT_EQ(panel->All[0].Get(), label);
  // The object form names the component type beside the path, where the plain string form gives
  // only a path. Both produce the same kind of reference.
  EXPECT_EQ(panel->All[1].Get(), body->GetComponent<Label>());
  EXPECT_FALSE(panel->Missing);

  auto* bodyLabel = body->GetComponent<Label>();
  EXPECT_FALSE(body->activeSelf());
  EXPECT_FALSE(bodyLabel->enabled());
  EXPECT_EQ(bodyLabel->Size, 12) << "a bad value keeps the default";
  // The messages quote the offending field or path, which is what lets a document's author find
  // the mistake.
  EXPECT_TRUE(capture.Contains("\"Size\""));
  EXPECT_TRUE(capture.Contains("\"Nope\""));
}

// Each document has one structural fault: an array as root, no name, a text layer in a child, a
// position with two numbers, a component without a type. In the third the parent A is valid by
// itself, so an empty scene afterwards shows that no partly built tree is left behind.
TEST_F(SceneTest, MalformedDocumentCreatesNothing) {
  engine::ConsoleCapture capture;
  const char* docs[] = {
      R"([1, 2])",
      R"({"children": []})",
      R"({"name": "A", "children": [{"name": "B", "layer": "x"}]})",
      R"({"name": "A", "transform": {"position": [1, 2]}})",
      R"({"name": "A", "components": [{"fields": {}}]})",
  };
  for (const char* d : docs) {
    SCOPED_TRACE(d);
    EXPECT_EQ(engine::Instantiate(Json::parse(d)), nullptr);
  }
  EXPECT_EQ(SceneManager::ActiveScene().rootCount(), 0);
  // One error line per refused document, five here; a fault reported twice or not at all breaks
  // the count.
  EXPECT_EQ(capture.Lines(engine::LogLevel::Error).size(), std::size(docs));
  EXPECT_FALSE(engine::Template::Parse("{not json", "x"));
}

// A type name that is not registered is a milder fault than a missing "type" key: only that
// component is dropped, and the Label after it is still added.
TEST_F(SceneTest, UnknownComponentTypeIsSkippedObjectKept) {
  engine::ConsoleCapture capture;
  SceneObject* o = engine::Instantiate(
      Json::parse(R"({"name": "A", "components": [{"type": "Nope"}, {"type": "Label"}]})"));
  ASSERT_NE(o, nullptr);
  EXPECT_NE(o->GetComponent<Label>(), nullptr);
  EXPECT_TRUE(capture.Contains("\"Nope\""));
}

TEST_F(SceneTest, InstantiateUnderParentKeepsLocalValues) {
  SceneObject& parent = SceneObject::Create("P");
  parent.GetTransform().SetLocalPosition({10, 0, 0});
  SceneObject* o =
      engine::Instantiate(Json::parse(R"({"name": "A", "transform": {"position": [1, 0, 0]}})"),
                          &parent.GetTransform());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->Parent(), &parent);
  // The document's position is local to the new parent: 10 + 1 = 11 on x. Treating it as a world
  // position would give 1.
  EXPECT_EQ(o->GetTransform().position(), engine::Vector3(11, 0, 0));
}

TEST_F(SceneTest, CloneCopiesComponentsAndRepointsInnerReferences) {
  SceneObject* original = engine::Instantiate(Json::parse(kPanel));
  ASSERT_NE(original, nullptr);
  SceneObject& outsider = SceneObject::Create("Outsider");
  // Retargeted outside the dialog so that one clone carries both kinds of reference: Title and
  // Anchor point inside the copied tree, Body points out of it.
  original->GetComponent<Panel>()->Body = Ref<SceneObject>(outsider);

  SceneObject* copy = engine::Instantiate(*original);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, original);
  auto* panel = copy->GetComponent<Panel>();
  auto* label = copy->GetTransform().Find("Header/Caption")->Object().GetComponent<Label>();
  EXPECT_EQ(label->Text, "你好");
  // Comparing with the label found under the copy matters, since a reference still aimed at the
  // original's label would also be non-empty and hold the same text.
  EXPECT_EQ(panel->Title.Get(), label) << "points into the copy";
  EXPECT_EQ(panel->Anchor.Get(), &copy->GetTransform());
  EXPECT_EQ(panel->Body.Get(), &outsider) << "outside references stay";
  EXPECT_FALSE(copy->GetTransform().Find("Body")->Object().activeSelf());
}

TEST_F(SceneTest, SingleLoadReplacesAdditiveAddsKeepAcrossLoadsSurvives) {
  SceneManager::RegisterScene("Boot", Json::parse(R"({"objects": [
      {"name": "Updater", "components": [{"type": "Label"}]},
      {"name": "Sdk", "components": [{"type": "Keeper"}]}]})"));
  // LoginUI refers to Extra, which comes after it in the list, so the reference can resolve only
  // once the later root exists too.
  SceneManager::RegisterScene("Login", Json::parse(R"({"objects": [
      {"name": "LoginUI", "components": [{"type": "Panel", "fields": {"Title": "Extra/Caption"}}]},
      {"name": "Extra", "children": [{"name": "Caption", "components": [{"type": "Label"}]}]}]})"));
  SceneManager::RegisterScene("Hud", Json::parse(R"({"objects": [{"name": "HudRoot"}]})"));

  engine::Scene* boot = SceneManager::LoadScene("Boot");
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(&SceneManager::ActiveScene(), boot);
  // Held as a Ref because the object is about to be destroyed: the Ref then tests false, where a
  // raw pointer would dangle.
  Ref<SceneObject> updater(SceneObject::Find("Updater"));
  SceneObject* sdk = SceneObject::Find("Sdk");
  // Has to be called before the next single load, which would otherwise take Sdk away together
  // with Updater.
  engine::DontDestroyOnLoad(*sdk);

  Engine::Step(0.1f);
  engine::Scene* login = SceneManager::LoadScene("Login", LoadMode::Single);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->name(), "Login");
  EXPECT_EQ(&SceneManager::ActiveScene(), login);
  // The surviving Sdk object does not count as a second loaded scene.
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_FALSE(updater) << "outside a frame the old scene goes at once";
  EXPECT_NE(SceneObject::Find("Sdk"), nullptr);
  EXPECT_NE(engine::FindObjectOfType<Keeper>(), nullptr);
  auto* panel = engine::FindObjectOfType<Panel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->Title) << "scene paths start at a root object";

  engine::Scene* hud = SceneManager::LoadScene("Hud", LoadMode::Additive);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  // An additive load leaves the active scene as it was, so Login stays active although Hud was
  // loaded later.
  EXPECT_EQ(&SceneManager::ActiveScene(), login);
  EXPECT_NE(SceneObject::Find("LoginUI"), nullptr);
  EXPECT_NE(SceneObject::Find("HudRoot"), nullptr);

  engine::ConsoleCapture capture;
  // Both calls leave the mode at its default, which replaces the loaded scenes. One fails on an
  // unregistered name, the other on an object without a name, and each must fail before anything
  // is unloaded.
  EXPECT_EQ(SceneManager::LoadScene("Nowhere"), nullptr);
  EXPECT_EQ(SceneManager::LoadScene(Json::parse(R"({"name": "Bad", "objects": [{}]})")), nullptr);
  EXPECT_EQ(SceneManager::sceneCount(), 2) << "a failed load unloads nothing";
}

// Replaces the scene that holds its own object while its routine is running. The first wait puts
// the load inside a frame step; the second is never resumed, because the component is destroyed at
// the end of that frame and its routine ends with it.
struct SceneSwitcher : engine::Component {
  engine::Routine Switch() {
    co_await engine::NextFrame{};
    SceneManager::LoadScene("Next");
    Log().push_back(alive() ? "still here" : "gone");  // our object lives until frame end
    co_await engine::NextFrame{};
    Log().push_back("never");
  }

 protected:
  void OnFirstEnable() override { StartRoutine(Switch()); }
  void OnDestroyed() override { Log().push_back("switcher destroyed"); }
};

TEST_F(SceneTest, SingleLoadFromInsideARoutineDefersTheOldScenesDestruction) {
  SceneManager::RegisterScene("Next", Json::parse(R"({"objects": [{"name": "N"}]})"));
  SceneObject::Create("S").AddComponent<SceneSwitcher>();
  // Three steps give the routine time to pass its second wait if it were still alive, so the
  // absence of "never" from the log means something.
  Engine::Step(0.1f);
  Engine::Step(0.1f);
  Engine::Step(0.1f);
  EXPECT_EQ(Log(), (Lines{"still here", "switcher destroyed"}));
  EXPECT_EQ(SceneManager::ActiveScene().name(), "Next");
}

}  // namespace

namespace {

// Destroys another root object when it is destroyed, as a dialog owner disposing its dialogs does.
struct RootKiller : engine::Component {
  // A Ref goes empty when its target is destroyed, so the hook does nothing if the victim went
  // first.
  Ref<SceneObject> victim;

 protected:
  void OnDestroyed() override {
    if (victim) engine::DestroyImmediate(*victim);
  }
};

// Destroying A also destroys B, the other root of the same scene, while that scene is being
// unloaded. The unload must therefore not rely on a list of roots that stays unchanged while it
// works through them.
TEST_F(SceneTest, UnloadingSurvivesAHookThatDestroysOtherRoots) {
  SceneManager::RegisterScene("Pair",
                              Json::parse(R"({"objects": [{"name": "A"}, {"name": "B"}]})"));
  SceneManager::RegisterScene("Other", Json::parse(R"({"objects": [{"name": "C"}]})"));
  ASSERT_NE(SceneManager::LoadScene("Pair"), nullptr);
  SceneObject* a = SceneObject::Find("A");
  a->AddComponent<RootKiller>().victim = Ref<SceneObject>(*SceneObject::Find("B"));
  Engine::Step(0.1f);

  ASSERT_NE(SceneManager::LoadScene("Other", LoadMode::Single), nullptr);
  EXPECT_EQ(SceneObject::Find("A"), nullptr);
  EXPECT_EQ(SceneObject::Find("B"), nullptr);
  EXPECT_NE(SceneObject::Find("C"), nullptr);
}

}  // namespace
