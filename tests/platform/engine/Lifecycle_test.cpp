/*
 * Checks when component hooks run as scene objects are created, activated, disabled and destroyed.
 * Recorder components append their tag and the hook name to a shared log, which the tests compare
 * with the expected order. Destroy takes effect at the end of a frame, whereas DestroyImmediate
 * runs the hooks on the spot, and several tests rest on this difference. Small local components
 * create, destroy or throw from inside hooks and routines to check that the frame loop copes with
 * it.
 */
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneManager.h"
#include "tests/platform/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using engine::Engine;
using engine::Ref;
using engine::SceneObject;

using LifecycleTest = EngineTest;

TEST_F(LifecycleTest, HooksRunInOrderAndDestroyIsDeferredToFrameEnd) {
  SceneObject& o = SceneObject::Create("a");
  auto& r = o.AddComponent<Recorder>();
  // On an active object these two hooks run inside AddComponent itself; the first-enable hook
  // waits for the next frame.
  EXPECT_EQ(Log(), (Lines{"r.create", "r.enable"}));
  Engine::Step(0.1f);
  EXPECT_EQ(Log(), (Lines{"r.create", "r.enable", "r.first", "r.frame", "r.late"}));

  Log().clear();
  Ref<Recorder> ref(r);
  Ref<SceneObject> obj(o);
  // Called between steps, this still leaves the object one whole frame: its frame and late hooks
  // run before it is disabled and destroyed.
  engine::Destroy(o);
  EXPECT_TRUE(ref) << "alive until the end of the frame";
  Engine::Step(0.1f);
  EXPECT_EQ(Log(), (Lines{"r.frame", "r.late", "r.disable", "r.destroyed"}));
  // A dead reference tests false, equals null and gives null from Get, so it can be checked
  // freely. Using it through the arrow throws.
  EXPECT_FALSE(ref);
  EXPECT_FALSE(obj);
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_THROW((void)ref->tag_, engine::DeadReference);
  EXPECT_EQ(engine::SceneManager::ActiveScene().rootCount(), 0);
}

TEST_F(LifecycleTest, DestroyImmediateAndComponentDestroyKeepTheRest) {
  SceneObject& o = SceneObject::Create("a");
  auto& a = o.AddComponent<Recorder>("a");
  auto& b = o.AddComponent<Recorder>("b");
  Ref<Recorder> ra(a), rb(b);
  Log().clear();
  // The component is hidden from lookup at once, yet it still gets its first, frame and late hooks
  // before it goes at the end of the step.
  engine::Destroy(a);
  EXPECT_EQ(o.GetComponent<Recorder>(), &b) << "pending components are not found any more";
  Engine::Step(0.1f);
  EXPECT_FALSE(ra);
  EXPECT_TRUE(rb);
  EXPECT_EQ(Log(), (Lines{"a.first", "b.first", "a.frame", "b.frame", "a.late", "b.late",
                          "a.disable", "a.destroyed"}));
  Log().clear();
  engine::DestroyImmediate(o);
  EXPECT_FALSE(rb);
  EXPECT_EQ(Log(), (Lines{"b.disable", "b.destroyed"}));
}

// The transform lives as long as its object. The request is logged as a single error and otherwise
// ignored.
TEST_F(LifecycleTest, TransformCannotBeDestroyedAlone) {
  engine::ConsoleCapture capture;
  SceneObject& o = SceneObject::Create("a");
  engine::Destroy(o.GetTransform());
  Engine::Step(0.1f);
  EXPECT_EQ(capture.Lines(engine::LogLevel::Error).size(), 1u);
  EXPECT_EQ(&o.GetTransform().Object(), &o);
}

TEST_F(LifecycleTest, InactiveHierarchyDefersCreateAndTogglesEnable) {
  SceneObject& parent = SceneObject::Create("p");
  SceneObject& child = SceneObject::Create("c", parent.GetTransform());
  parent.SetActive(false);
  child.AddComponent<Recorder>();
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(Log().empty()) << "no OnCreate while the hierarchy is inactive";
  Engine::Step(0.1f);
  EXPECT_TRUE(Log().empty());

  parent.SetActive(true);
  EXPECT_EQ(Log(), (Lines{"r.create", "r.enable"}));
  Engine::Step(0.1f);
  parent.SetActive(false);
  child.SetActive(false);  // already inactive in hierarchy: nothing more
  Engine::Step(0.1f);
  parent.SetActive(true);  // child still inactive itself
  child.SetActive(true);
  // Only the parent's deactivation logs a disable, since the child was already inactive when its
  // own flag was cleared. The second enable comes once both flags are true again, and create is
  // not repeated.
  EXPECT_EQ(Log(), (Lines{"r.create", "r.enable", "r.first", "r.frame", "r.late", "r.disable",
                          "r.enable"}));
}

// The first-enable hook belongs to the first frame that finds the component enabled, not to the
// first enable. Here it is held back through a whole frame and runs after the second enable.
TEST_F(LifecycleTest, DisabledComponentGetsCreateButNoFramesAndFirstEnableWaits) {
  SceneObject& o = SceneObject::Create("a");
  auto& r = o.AddComponent<Recorder>();
  r.SetEnabled(false);  // before the first frame
  Engine::Step(0.1f);
  EXPECT_EQ(Log(), (Lines{"r.create", "r.enable", "r.disable"}));
  Log().clear();
  r.SetEnabled(true);
  Engine::Step(0.1f);
  EXPECT_EQ(Log(), (Lines{"r.enable", "r.first", "r.frame", "r.late"}));
  EXPECT_TRUE(r.isActiveAndEnabled());
}

// The destroyed hook is the counterpart of the create hook. The object was inactive when the
// component was added, so create never ran and destroyed is left out too.
TEST_F(LifecycleTest, NeverActivatedObjectGetsNoDestroyedHook) {
  SceneObject& o = SceneObject::Create("a");
  o.SetActive(false);
  o.AddComponent<Recorder>();
  engine::DestroyImmediate(o);
  EXPECT_TRUE(Log().empty());
}

TEST_F(LifecycleTest, HookExceptionIsLoggedAndFrameGoesOn) {
  struct Thrower : engine::Component {
    void OnFrame() override { throw std::runtime_error("boom"); }
  };
  engine::ConsoleCapture capture;
  SceneObject& o = SceneObject::Create("a");
  o.AddComponent<Thrower>();
  // Added after the thrower, so finding its frame hook in the log shows that the exception ended
  // one hook and not the pass.
  o.AddComponent<Recorder>();
  Engine::Step(0.1f);
  EXPECT_TRUE(capture.Contains("boom"));
  EXPECT_NE(std::find(Log().begin(), Log().end(), "r.frame"), Log().end());
}

TEST_F(LifecycleTest, QuitNotifiesEveryCreatedComponentOnce) {
  SceneObject::Create("a").AddComponent<Recorder>();
  Engine::RequestQuit();
  Engine::Step(0.1f);
  // A second step after the request shows that the quit hook is not sent again.
  Engine::Step(0.1f);
  EXPECT_EQ(std::count(Log().begin(), Log().end(), "r.quit"), 1);
}

// A slash in the name leads from parent to child. Inactive objects are left out of lookup by name,
// and out of lookup by type unless true is passed.
TEST_F(LifecycleTest, FindByTypeNameAndPath) {
  SceneObject& root = SceneObject::Create("Canvas");
  SceneObject& title = SceneObject::Create("Title", root.GetTransform());
  title.AddComponent<Recorder>("t");
  SceneObject& hidden = SceneObject::Create("Hidden");
  hidden.AddComponent<Recorder>("h");
  hidden.SetActive(false);
  EXPECT_EQ(SceneObject::Find("Title"), &title);
  EXPECT_EQ(SceneObject::Find("Canvas/Title"), &title);
  EXPECT_EQ(SceneObject::Find("Hidden"), nullptr);
  EXPECT_EQ(engine::FindObjectsOfType<Recorder>().size(), 1u);
  EXPECT_EQ(engine::FindObjectsOfType<Recorder>(true).size(), 2u);
  EXPECT_EQ(engine::FindObjectOfType<Recorder>()->tag_, "t");
  EXPECT_EQ(root.GetComponentInChildren<Recorder>()->tag_, "t");
}

struct Spawner : engine::Component {
  engine::Ref<SceneObject> victim;
  int frames = 0;

 protected:
  void OnFrame() override {
    if (++frames == 1) {
      // Created mid-frame: its first OnFrame comes next frame, after its OnFirstEnable.
      SceneObject::Create("late").AddComponent<Recorder>("late");
      // The victim was created earlier, so its frame hook has already run in this pass, but it is
      // gone before the late hooks.
      if (victim) engine::DestroyImmediate(*victim);
    }
  }
  void OnDestroyed() override {
    // Destroying and creating from a destruction hook.
    SceneObject::Create("phoenix").AddComponent<Recorder>("phoenix");
  }
};

// Destroys its own object from within its running routine. The second wait must never resume,
// because the component that owns the routine no longer exists.
struct SelfDestroyer : engine::Component {
  engine::Routine Run() {
    co_await engine::NextFrame{};
    engine::DestroyImmediate(Object());  // frees this component; touch nothing after
    co_await engine::NextFrame{};
  }

 protected:
  void OnFirstEnable() override { StartRoutine(Run()); }
};

TEST_F(LifecycleTest, CreatingAndDestroyingFromHooksAndRoutinesIsSafe) {
  SceneObject& victim = SceneObject::Create("victim");
  victim.AddComponent<Recorder>("victim");
  auto& spawner = SceneObject::Create("spawner").AddComponent<Spawner>();
  spawner.victim = engine::Ref<SceneObject>(victim);
  Ref<SceneObject> selfDestroying(SceneObject::Create("sd").AddComponent<SelfDestroyer>().Object());
  Log().clear();
  Engine::Step(0.1f);
  // The object created during the pass gets create and enable at once but no frame hook until the
  // next step. The victim has no late entry because it was destroyed first.
  EXPECT_EQ(Log(), (Lines{"victim.first", "victim.frame", "late.create", "late.enable",
                          "victim.disable", "victim.destroyed"}));
  Log().clear();
  Engine::Step(0.1f);
  EXPECT_FALSE(selfDestroying);
  EXPECT_EQ(Log(), (Lines{"late.first", "late.frame", "late.late"}));
  Log().clear();
  engine::DestroyImmediate(spawner.Object());
  // The spawner itself logs nothing, so only the hooks of the object made while it was being
  // destroyed appear.
  EXPECT_EQ(Log(), (Lines{"phoenix.create", "phoenix.enable"}));
  EXPECT_EQ(engine::RoutineScheduler::RunningCount(), 0);
}

}  // namespace
