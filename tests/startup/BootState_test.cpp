// The boot state's rule: it only moves forward, and the first end decided is the one kept.

#include "startup/BootState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvo {
namespace {

using Step = std::function<void(BootState&)>;

// Steps are kept as values so that a case can list them in any order. The two failures carry
// different reasons, which shows which of them was kept.
const Step kFail = [](BootState& s) { s.Fail("first"); };
const Step kFailAgain = [](BootState& s) { s.Fail("second"); };
const Step kAppUpdate = [](BootState& s) { s.RequireAppUpdate("app 0.9, newest 1.0"); };
const Step kLogic = [](BootState& s) { s.SetLogicLoaded(); };
const Step kScene = [](BootState& s) { s.SetGameSceneLoaded(); };

TEST(BootStateTest, MovesForwardAndKeepsTheFirstEnd) {
  // The expected values describe the state after the last step, and steps that are not allowed are
  // ignored without an error. For example, logic followed by an app update stays at LogicLoaded
  // with an empty reason and has not ended.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    BootPhase phase;
    std::string reason;
    bool ended;
  } cases[] = {
      {"nothing yet", {}, BootPhase::Running, "", false},
      {"the whole boot", {kLogic, kScene}, BootPhase::GameSceneLoaded, "", true},
      {"a scene without logic is not the end", {kScene}, BootPhase::Running, "", false},
      {"a second failure explains nothing new",
       {kFail, kFailAgain},
       BootPhase::Failed,
       "first",
       true},
      {"a failure after the logic (the scene load)",
       {kLogic, kFail},
       BootPhase::Failed,
       "first",
       true},
      {"nothing fails a boot that is over",
       {kLogic, kScene, kFail},
       BootPhase::GameSceneLoaded,
       "",
       true},
      {"an app update is final",
       {kAppUpdate, kLogic, kFail},
       BootPhase::AppUpdateRequired,
       "app 0.9, newest 1.0",
       true},
      {"a failed boot needs no app update", {kFail, kAppUpdate}, BootPhase::Failed, "first", true},
      {"the logic is never loaded after a failure",
       {kFail, kLogic, kScene},
       BootPhase::Failed,
       "first",
       true},
      {"an app update comes before the package",
       {kLogic, kAppUpdate},
       BootPhase::LogicLoaded,
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh state, because an end reached in one row could never be left in the
    // next.
    BootState s;
    for (const Step& step : c.steps) step(s);
    EXPECT_EQ(s.Phase(), c.phase) << BootPhaseName(s.Phase());
    EXPECT_EQ(s.Result().reason, c.reason);
    EXPECT_EQ(s.Ended(), c.ended);
  }
}

TEST(BootStateTest, ACopiedOwnerStartsWithAStateOfItsOwn) {
  // A component copied from a document keeps no link to its original's boot.
  OwnedBootState original;
  // The original fails before it is copied, so a copy that took over its phase would show Failed
  // instead of Running.
  original->Fail("original");
  OwnedBootState copy(original);
  EXPECT_EQ(copy->Phase(), BootPhase::Running);
  // Different pointers matter as much as different phases: with a shared state, a later step of
  // one owner would also move the other.
  EXPECT_NE(copy.shared(), original.shared());
  EXPECT_EQ(original->Phase(), BootPhase::Failed);
}

}  // namespace
}  // namespace korvo
