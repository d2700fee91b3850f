/*
 * Checks what belongs to one engine context and what outlives it, by running contexts one after
 * another and inside each other. Most checks read a record filled in while a context ends: world
 * objects go first, then the context's shutdown hooks, then its slots, then the process-wide
 * hooks. Those records therefore live outside the context's block and are compared after it
 * closes. Hooks registered at static initialization stay for the whole program, so they also run
 * for contexts of other tests.
 */
#include "platform/engine/Context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timers.h"
#include "platform/engine/TypeRegistry.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

// Static, so components can still write to it while their context is ending. It is shared between
// tests, and each one that counts entries clears it first.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Says when it goes and what the engine still offers then.
class Witness : public engine::Component {
 protected:
  void OnDestroyed() override {
    engine::Console::Log("witness destroyed");
    Log().push_back("destroyed, frame " + std::to_string(engine::Time::frameCount()));
  }
};

struct EveryContextType : engine::Component {};
struct OneContextType : engine::Component {};

// A plain function, since it is run again for later contexts and can hold no state of the one that
// registered it.
void RegisterEveryContextType() {
  engine::TypeRegistry::Register<EveryContextType>("EveryContextType");
}

// The process id keeps parallel runs apart. Leftovers are removed, but the folder itself is not
// created here.
fs::path TempFolder(const char* name) {
  fs::path p = fs::temp_directory_path() / ("korvo-ctx-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  return p;
}

TEST(Context, TwoContextsInSequenceShareNothingButWhatIsStoredAndProcessWide) {
  const fs::path folderA = TempFolder("a"), folderB = TempFolder("b");
  Log().clear();
  engine::ConsoleCapture* firstCapture = nullptr;
  std::vector<std::string> seenByFirst;
  {
    engine::Context a;
    engine::Application::SetPersistentDataPath(folderA);
    engine::Application::SetVersion("9.9.9");
    engine::Prefs::SetInt("score", 7);
    engine::TypeRegistry::RegisterInEveryContext(&RegisterEveryContextType);
    engine::TypeRegistry::Register<OneContextType>("OneContextType");
    engine::SceneObject::Create("kept").AddComponent<Witness>();
    engine::Time::SetTimeScale(0.5f);
    // Two steps bring the frame count to 2, the number the witness records when it goes.
    engine::Engine::Step(0.1f);
    engine::Engine::Step(0.1f);
    engine::Delay(60'000, [] { Log().push_back("timer of the first context"); });
    // Declared after the context, so it is released before the context ends and misses the
    // witness's line. The static capture below stays and does hold that line.
    auto sink = engine::Console::AddSink(
        [&](engine::LogLevel, const std::string& line) { seenByFirst.push_back(line); });
    static engine::ConsoleCapture capture;  // outlives its context on purpose
    firstCapture = &capture;
    engine::Console::Log("in the first");
    // The world goes first, with its hooks, while time and the console still work.
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"destroyed, frame 2"}));
  EXPECT_EQ(seenByFirst, (std::vector<std::string>{"in the first"}));
  EXPECT_TRUE(firstCapture->Contains("witness destroyed"));

  {
    engine::Context b;
    engine::Application::SetPersistentDataPath(folderB);
    EXPECT_EQ(engine::Application::version(), "1.0.0");
    EXPECT_FALSE(engine::Prefs::HasKey("score"));
    EXPECT_EQ(engine::Prefs::Path(), folderB / "prefs.db");
    EXPECT_EQ(engine::Time::frameCount(), 0);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_EQ(engine::Timers::PendingCount(), 0);
    EXPECT_TRUE(engine::FindObjectsOfType<Witness>(true).empty());
    EXPECT_NE(engine::TypeRegistry::Find("EveryContextType"), nullptr);
    EXPECT_EQ(engine::TypeRegistry::Find("OneContextType"), nullptr);
    engine::Console::Log("in the second");
    EXPECT_FALSE(firstCapture->Contains("in the second"));
    // As long as the first context's 60'000 ms timer, so the timer would fire here had it
    // survived.
    engine::Engine::Step(60.0f);
  }
  EXPECT_EQ(Log().size(), 1u);  // the first context's timer never ran
  EXPECT_EQ(seenByFirst.size(), 1u);

  // What was stored is a file: a later context with the first folder reads it back.
  engine::Context c;
  engine::Application::SetPersistentDataPath(folderA);
  EXPECT_EQ(engine::Prefs::GetInt("score"), 7);
  // The store is closed before its folder is deleted, because this context is still alive at that
  // point.
  engine::Prefs::Close();
  fs::remove_all(folderA);
  fs::remove_all(folderB);
}

TEST(Context, ANestedContextIsCurrentUntilItEnds) {
  engine::Context outer;
  engine::SceneObject::Create("outer");
  {
    // ScopedContext stands in for a plain Context here: its address is the current one, and the
    // outer object cannot be found until it ends.
    korvo::test::ScopedContext inner;
    EXPECT_EQ(&engine::Context::Current(), &inner);
    EXPECT_EQ(engine::SceneObject::Find("outer"), nullptr);
  }
  EXPECT_EQ(&engine::Context::Current(), &outer);
  EXPECT_NE(engine::SceneObject::Find("outer"), nullptr);
}

int g_shutdowns = 0;
void CountShutdown() {
  ++g_shutdowns;
}
// Runs before main, so the hook is in place for the first context of any test.
const bool kCountRegistered = engine::ShutdownHooks::Register(&CountShutdown);

TEST(Context, ShutdownHooksRunAfterTheWorldAndBeforeTheServices) {
  ASSERT_TRUE(kCountRegistered);
  std::vector<std::string> order;
  // Contexts of earlier tests have already raised the counter, so only the difference counts. The
  // check is "at least one more" because the hook may run more than once per context.
  int shutdownsBefore = g_shutdowns;
  {
    engine::Context context;
    engine::SceneObject::Create("w").AddComponent<Witness>();
    // Hooks run last added first, so this one comes second. It sees 0 witnesses because the world
    // is already gone, while the console still takes a line.
    context.AddShutdownHook([&] {
      order.push_back("hook, objects " +
                      std::to_string(engine::FindObjectsOfType<Witness>(true).size()));
      engine::Console::Log("the console is still there");
    });
    context.AddShutdownHook([&] { order.push_back("last added runs first"); });
    // Cleared just before the context ends, so the single entry expected below is the witness's
    // own.
    Log().clear();
  }
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(order, (std::vector<std::string>{"last added runs first", "hook, objects 0"}));
  EXPECT_GE(g_shutdowns, shutdownsBefore + 1);
  EXPECT_EQ(engine::Context::CurrentIfAny(), nullptr);
}

// Slot types for the test below: each records its end in the shared order.
std::vector<std::string>* g_slotOrder = nullptr;
struct SlotA {
  int value = 0;
  ~SlotA() {
    if (g_slotOrder) g_slotOrder->push_back("A");
  }
};
struct SlotC {
  ~SlotC() {
    if (g_slotOrder) g_slotOrder->push_back("C");
  }
};
// Must end while g_slotOrder is set, as it writes without testing the pointer.
struct SlotB {
  // Uses A while it goes (still there: A was created first) and creates C, which goes too.
  ~SlotB() {
    g_slotOrder->push_back("B sees A " +
                           std::to_string(engine::Context::Current().Slot<SlotA>().value));
    // Slots can still be created while slots are being destroyed. C is then the newest, so it goes
    // next, before A.
    engine::Context::Current().Slot<SlotC>();
  }
};
void RecordReset() {
  if (g_slotOrder) g_slotOrder->push_back("process reset");
}
const bool kRecordRegistered = engine::ShutdownHooks::Register(&RecordReset);

TEST(Context, SlotsAreCreatedOnFirstUseAndGoInReverseAfterTheContextsHooks) {
  ASSERT_TRUE(kRecordRegistered);
  std::vector<std::string> order;
  g_slotOrder = &order;
  {
    engine::Context context;
    EXPECT_EQ(context.SlotIfCreated<SlotA>(), nullptr);
    // The 7 is what B reads back later in "B sees A 7", which proves A is still whole when B goes.
    context.Slot<SlotA>().value = 7;
    EXPECT_EQ(context.SlotIfCreated<SlotA>(), &context.Slot<SlotA>());
    context.Slot<SlotB>();
    context.AddShutdownHook([&] { order.push_back("hook"); });
    {
      engine::Context nested;  // a slot belongs to its context
      EXPECT_EQ(nested.Slot<SlotA>().value, 0);
      nested.Slot<SlotA>().value = 3;
    }
    // Only the nested context has ended: its own A went, then the process-wide hook ran. The outer
    // A is untouched and still holds 7, not 3.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "process reset", "process reset"}));
    order.clear();
    EXPECT_EQ(context.Slot<SlotA>().value, 7);
  }
  // The process-wide hook outlives this test, so the pointer must be cleared before the local
  // vector is gone.
  g_slotOrder = nullptr;
  EXPECT_EQ(order, (std::vector<std::string>{"hook", "B sees A 7", "C", "A", "process reset",
                                             "process reset"}));
  engine::Context next;
  EXPECT_EQ(next.Slot<SlotA>().value, 0);
}

#ifndef NDEBUG
TEST(ContextDeathTest, TheWorldRefusesAnotherThread) {
  // In this style the child process runs the test from its start instead of carrying on from a
  // fork, which suits a statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  engine::Context context;
  // The join keeps the child waiting until the thread has hit the check; the message must match as
  // well as the death.
  EXPECT_DEATH(std::thread([] { engine::SceneObject::Create("x"); }).join(),
               "used from a thread other than the main thread");
}
#endif

}  // namespace
