// The callback lists run through the stepped engine: order, lazy ending, owners, exceptions,
// the real-time list on a manual clock, delayed destroys and the manager's own lifetime.
#include "hud/update/UpdateManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {
namespace {

class UpdateManagerTest : public EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    clock_.Install();
  }

  // A named callback that records its runs.
  OnUpdate Rec(std::string name) {
    return [this, name](float) { runs.push_back(name); };
  }

  void Step(double realSeconds = 0.02) {
    clock_.Advance(realSeconds);
    engine::Engine::Step(0.02f);
  }

  std::vector<std::string> runs;
  engine::ManualClock clock_{10.0};
};

TEST_F(UpdateManagerTest, ListsRunLowestOrderFirstAndNewUnsortedEntriesBeforeAll) {
  struct Case {
    std::vector<int> orders;
    std::vector<std::string> ran;
  } cases[] = {
      {{0, 5, -3}, {"-3", "0", "5"}},
      {{-3, 5, 0}, {"0", "-3", "5"}},
      {{0, 0}, {"0#1", "0#0"}},  // A then B: B first
  };
  for (const Case& c : cases) {
    RestartContext();
    runs.clear();
    std::vector<OnUpdate> funcs;
    for (size_t i = 0; i < c.orders.size(); ++i) {
      std::string name = std::to_string(c.orders[i]);
      if (c.orders.size() == 2) name += "#" + std::to_string(i);
      funcs.push_back(Rec(name));
      UpdateManager::AddLateUpdate(nullptr, c.orders[i], funcs.back());
    }
    Step();
    EXPECT_EQ(runs, c.ran);
    runs.clear();
    Step();
    EXPECT_EQ(runs, c.ran) << "every frame the same";
  }
}

TEST_F(UpdateManagerTest, RegisteringAgainKeepsOneEntryWithTheLaterOrderInItsPlace) {
  OnUpdate a = Rec("a"), b = Rec("b");
  UpdateManager::AddUpdate(nullptr, 1, a);
  UpdateManager::AddUpdate(nullptr, 2, b);  // sorted: [b(2), a(1)] runs a, b
  UpdateManager::AddUpdate(nullptr, 9, a);  // a keeps its slot: still runs first
  ASSERT_EQ(UpdateManager::mInst()->mOnUpdate.size(), 2u);
  EXPECT_EQ(UpdateManager::mInst()->mOnUpdate[1].index, 9);
  Step();
  EXPECT_EQ(runs, (std::vector<std::string>{"a", "b"}));
}

TEST_F(UpdateManagerTest, EndedRegistrationsAreDroppedLazilyAndCanComeBack) {
  OnUpdate self;
  self = [&](float) {
    runs.push_back("self");
    UpdateManager::DelUpdate(self);
  };
  OnUpdate again = Rec("again");
  UpdateManager::AddUpdate(nullptr, 0, self);
  UpdateManager::AddUpdate(nullptr, 0, again);
  UpdateManager::DelUpdate(again);
  UpdateManager::AddUpdate(nullptr, 0, again);  // before its list ran: it stays
  UpdateManager::DelUpdate(Rec("never registered"));
  Step();
  Step();
  EXPECT_EQ(runs, (std::vector<std::string>{"again", "self", "again"}));
  EXPECT_EQ(UpdateManager::mInst()->mOnUpdate.size(), 1u);

  // An owner's registration ends with the owner.
  auto& owner = engine::SceneObject::Create("owner");
  auto& comp = owner.AddComponent<engine::Component>();
  UpdateManager::AddUpdate(&comp, 0, Rec("owned"));
  runs.clear();
  Step();
  engine::DestroyImmediate(owner);
  Step();
  Step();
  EXPECT_EQ(runs, (std::vector<std::string>{"owned", "again", "again", "again"}));
  EXPECT_EQ(UpdateManager::mInst()->mOnUpdate.size(), 1u);
}

TEST_F(UpdateManagerTest, EntriesAddedDuringARunWaitAndNeverUnsettleIt) {
  // Each callback, while the list runs, appends an entry whose order sorts it in front of the
  // running one; the run must still call every old entry exactly once and none of the new.
  bool addMore = true;
  std::vector<OnUpdate> added;
  for (int i = 0; i < 4; ++i) added.push_back(Rec("new" + std::to_string(i)));
  std::vector<OnUpdate> old;
  for (int i = 0; i < 4; ++i)
    old.push_back([&, i](float) {
      runs.push_back("old" + std::to_string(i));
      if (addMore) UpdateManager::AddLateUpdate(nullptr, 10 + i, added[static_cast<size_t>(i)]);
    });
  for (int i = 0; i < 4; ++i)
    UpdateManager::AddLateUpdate(nullptr, i + 1, old[static_cast<size_t>(i)]);
  Step();
  EXPECT_EQ(runs, (std::vector<std::string>{"old0", "old1", "old2", "old3"}));
  runs.clear();
  addMore = false;
  Step();
  EXPECT_EQ(runs, (std::vector<std::string>{"old0", "old1", "old2", "old3", "new0", "new1", "new2",
                                            "new3"}));
}

TEST_F(UpdateManagerTest, ACallbackMayRegisterItselfAndManyOthersWhileItRuns) {
  // The running callback's captures must survive its list growing and its own re-registration.
  std::vector<OnUpdate> others;
  for (int i = 0; i < 64; ++i) others.push_back(Rec("other"));
  std::string tag = "self, with a capture too long to sit inside the callable";
  OnUpdate self;
  self = [&, tag](float) {
    UpdateManager::AddUpdate(nullptr, 7, self);
    for (const OnUpdate& o : others) UpdateManager::AddUpdate(nullptr, 0, o);
    runs.push_back(tag);
  };
  UpdateManager::AddUpdate(nullptr, 3, self);
  Step();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], tag);
  EXPECT_EQ(UpdateManager::mInst()->mOnUpdate.size(), 65u);
  EXPECT_EQ(UpdateManager::mInst()->mOnUpdate.front().index, 7);
}

TEST_F(UpdateManagerTest, AThrowingCallbackIsLoggedAndTheRunGoesOn) {
  engine::ConsoleCapture log;
  UpdateManager::AddUpdate(nullptr, 0, Rec("after"));
  UpdateManager::AddUpdate(nullptr, 0, [](float) { throw std::runtime_error("boom"); });
  Step();
  EXPECT_EQ(runs, (std::vector<std::string>{"after"}));
  EXPECT_TRUE(log.Contains("boom"));
}

TEST_F(UpdateManagerTest, TheRealTimeListStepsAtMostOncePerMillisecondWithRealDeltas) {
  std::vector<float> deltas;
  UpdateManager::AddCoroutine(nullptr, 0, [&](float d) { deltas.push_back(d); });
  // The first step runs inside AddCoroutine, before the manager was first enabled: it measures
  // from the start of the application.
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_NEAR(deltas[0], engine::Time::realtimeSinceStartup(), 1e-4);
  Step(0.0005);  // first enable sets the time; the resumed step is under a millisecond
  EXPECT_EQ(deltas.size(), 1u);
  Step(0.25);
  ASSERT_EQ(deltas.size(), 2u);
  EXPECT_NEAR(deltas[1], 0.25, 1e-3);
  EXPECT_TRUE(UpdateManager::mInst()->mStartCoro);
}

TEST_F(UpdateManagerTest, DelayedDestroysWaitForRealTimeAndTheIdleManagerRemovesItself) {
  auto& later = engine::SceneObject::Create("later");
  auto& now = engine::SceneObject::Create("now");
  engine::Ref<engine::SceneObject> laterRef(later), nowRef(now);
  UpdateManager::AddDestroy(&later, 2);
  UpdateManager::AddDestroy(&now, 0);
  UpdateManager::AddDestroy(static_cast<engine::SceneObject*>(nullptr), 1);
  Step(0.02);
  EXPECT_FALSE(nowRef);  // at the end of that frame
  Step(1.0);
  EXPECT_TRUE(laterRef);
  Step(0.97);
  EXPECT_TRUE(laterRef);
  engine::Ref<UpdateManager> manager = UpdateManager::mInst();
  Step(0.1);
  EXPECT_FALSE(laterRef);
  // Nothing left in any list: the manager went with that step.
  EXPECT_FALSE(UpdateManager::mInst());
  EXPECT_FALSE(manager);
  // The next registration makes a new one.
  UpdateManager::AddUpdate(nullptr, 0, Rec("x"));
  EXPECT_TRUE(UpdateManager::mInst());
}

TEST_F(UpdateManagerTest, ASecondManagerDestroysItselfOnItsFirstTick) {
  UpdateManager::AddUpdate(nullptr, 0, Rec("x"));
  auto& other = engine::SceneObject::Create("other");
  other.AddComponent<UpdateManager>();
  engine::Ref<engine::SceneObject> otherRef(other);
  Step();
  EXPECT_FALSE(otherRef);
  EXPECT_EQ(runs, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(UpdateManager::mInst());
}

}  // namespace
}  // namespace korvo::test
