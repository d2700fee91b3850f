#include "core/EventManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "platform/engine/Console.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

// Handlers without captures can reach the log only through a global. It is valid between the
// fixture's SetUp and TearDown.
std::vector<std::string>* g_log = nullptr;

// A component subscribing its own method through the bus (not an emitter).
class Listener : public engine::Component {
 public:
  std::string tag;
  void Handle(const std::any& p) {
    // any_cast throws on any other payload type, so emitters must pass a std::string; a plain
    // literal would be held as a const char*.
    g_log->push_back(tag + (p.has_value() ? ":" + std::any_cast<std::string>(p) : ""));
  }
  // Makes a new handler on each call. That is enough for off, which matches the target object and
  // not the handler.
  EventHandler Bound() { return EventHandler::Bind(this, &Listener::Handle); }
};

class Emitter : public EventEmitter {
 public:
  void Handle(const std::any&) { g_log->push_back("emitter"); }
  // Hands on to the base class, whose own clean-up would be skipped without that call.
  void OnDestroyed() override {
    g_log->push_back("emitter destroyed");
    EventEmitter::OnDestroyed();
  }
};

// Handlers on bases after the first: their subobjects sit at other addresses than the component.
struct Tally {
  int hits = 0;
  void OnPlain(const std::any&) { g_log->push_back("plain"); }
};
struct HitSink {
  virtual ~HitSink() = default;
  void OnHit(const std::any&) { g_log->push_back("hit"); }
};
class TwoBases : public engine::Component, public Tally, public HitSink {};

class EventManagerTest : public test::EngineTest {
 protected:
  void SetUp() override {
    g_log = &log_;
    engine::Console::SetStderrEnabled(false);
  }
  void TearDown() override { g_log = nullptr; }
  Listener& Make(const std::string& tag, engine::Transform* parent = nullptr) {
    engine::SceneObject& o =
        parent ? engine::SceneObject::Create(tag, *parent) : engine::SceneObject::Create(tag);
    auto& l = o.AddComponent<Listener>();
    l.tag = tag;
    return l;
  }
  EventManager& bus() { return EventManager::Instance(); }
  std::vector<std::string> log_;
};

TEST_F(EventManagerTest, RunsInOrderAndOffRemovesByTarget) {
  Listener& a = Make("A");
  Listener& b = Make("B");
  Listener& c = Make("C");
  bus().on("hit", a.Bound(), &a);
  bus().on("hit", b.Bound(), &b);
  bus().on("hit", b.Bound(), &b);  // twice: runs twice
  bus().on("hit", c.Bound(), &c);
  bus().on("hit", [](const std::any&) { g_log->push_back("free"); });  // owned by the bus
  bus().emit("hit", std::string("x"));
  EXPECT_EQ(log_, (std::vector<std::string>{"A:x", "B:x", "B:x", "C:x", "free"}));

  log_.clear();
  // One call removes both entries of B, so the list goes from A, B, B, C, free to A, C, free.
  bus().off("hit", b.Bound());  // every entry of B's target, whichever handler named
  bus().off("hit", EventHandler([](const std::any&) {}));  // no target: removes nothing
  bus().off("other", a.Bound());                           // no list: ignored
  bus().emit("hit");
  EXPECT_EQ(log_, (std::vector<std::string>{"A", "C", "free"}));

  bus().offAll(&a);
  // The two left are C and the handler without a target.
  EXPECT_EQ(bus().Count("hit"), 2u);
  bus().offAll();
  EXPECT_EQ(bus().Count("hit"), 0u);
  bus().emit("never subscribed");
}

// The owner and the handler's target are the same object however the handler was bound: through
// the component, or through a pointer to its second base.
TEST_F(EventManagerTest, OffFindsOwnersWhoseHandlerIsOnAnotherBase) {
  auto& t = engine::SceneObject::Create("two").AddComponent<TwoBases>();
  HitSink* sink = &t;
  ASSERT_NE(static_cast<void*>(sink), static_cast<void*>(&t));
  bus().on("e", EventHandler::Bind(&t, &HitSink::OnHit), &t);
  bus().on("e", EventHandler::Bind(sink, &HitSink::OnHit), &t);
  bus().on("e", EventHandler::Bind(&t, &Tally::OnPlain), &t);
  Listener& other = Make("other");
  bus().on("e", other.Bound(), &other);
  bus().emit("e");
  EXPECT_EQ(log_, (std::vector<std::string>{"hit", "hit", "plain", "other"}));
  EXPECT_EQ(EventHandler::Bind(sink, &HitSink::OnHit), EventHandler::Bind(&t, &HitSink::OnHit));

  bus().off("e", EventHandler::Bind(sink, &HitSink::OnHit));
  EXPECT_EQ(bus().Count("e"), 1u);
  bus().on("e", EventHandler::Bind(&t, &Tally::OnPlain), &t);
  bus().off("e", EventHandler::Bind(&t, &Tally::OnPlain));
  EXPECT_EQ(bus().Count("e"), 1u);  // only the other owner's
}

TEST_F(EventManagerTest, InactiveObjectsAreSkippedDestroyedOwnersDropped) {
  engine::SceneObject& parent = engine::SceneObject::Create("parent");
  Listener& child = Make("child", &parent.GetTransform());
  Listener& gone = Make("gone");
  bus().on("tick", child.Bound(), &child);
  bus().on("tick", gone.Bound(), &gone);
  // The child itself is not switched off; an inactive parent is enough to have it skipped. Its
  // entry stays, so it runs again once the parent is active.
  parent.SetActive(false);
  engine::DestroyImmediate(gone.Object());
  bus().emit("tick");
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(bus().Count("tick"), 1u);  // the destroyed owner's entry is gone for good
  parent.SetActive(true);
  bus().emit("tick");
  EXPECT_EQ(log_, (std::vector<std::string>{"child"}));
}

TEST_F(EventManagerTest, EmitterDropsItsSubscriptionsWhenDestroyed) {
  engine::SceneObject& o = engine::SceneObject::Create("emitter");
  auto& e = o.AddComponent<Emitter>();
  e.on("a", EventHandler::Bind(&e, &Emitter::Handle));
  e.on("b", EventHandler::Bind(&e, &Emitter::Handle));
  e.emit("a");
  EXPECT_EQ(log_, (std::vector<std::string>{"emitter"}));
  engine::DestroyImmediate(o);
  EXPECT_EQ(bus().Count("a") + bus().Count("b"), 0u);
}

TEST_F(EventManagerTest, EmptyNameIsRefused) {
  std::vector<std::string> errors;
  auto sink = engine::Console::AddSink([&](engine::LogLevel level, const std::string& text) {
    if (level == engine::LogLevel::Error) errors.push_back(text);
  });
  bus().on("", [](const std::any&) {});
  // Stops here if nothing was reported, since the next line reads the first element.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("event error\xEF\xBC\x81"), std::string::npos);
  EXPECT_EQ(bus().Count(""), 0u);
}

// Changing the dispatched event's list stops the dispatch after the changing handler, even when
// it was the last; changes elsewhere do not.
TEST_F(EventManagerTest, ChangingTheDispatchedListStopsTheDispatch) {
  Listener& a = Make("A");
  Listener& other = Make("other");
  // Subscribing a second handler to "e" from inside its own dispatch changes the list being
  // walked, and emit reports that by throwing once this handler has returned.
  bus().on("e", [&](const std::any&) {
    g_log->push_back("first");
    bus().on("e", a.Bound(), &a);
  });
  bus().on("e", [](const std::any&) { g_log->push_back("not reached"); });
  EXPECT_THROW(bus().emit("e"), InvalidOperation);
  EXPECT_EQ(log_, (std::vector<std::string>{"first"}));

  bus().offAll();
  log_.clear();
  bus().on("last", a.Bound(), &a);
  // No handler follows this one, so a check made only when moving on to another entry would miss
  // the change.
  bus().on("last", [&](const std::any&) { bus().off("last", a.Bound()); });
  EXPECT_THROW(bus().emit("last"), InvalidOperation);

  bus().offAll();
  log_.clear();
  bus().on("calm", [&](const std::any&) {
    bus().on("elsewhere", a.Bound(), &a);
    bus().offAll(&other);  // no entry here
    bus().offAll();        // drops the map, not the list being walked
  });
  bus().on("calm", a.Bound(), &a);
  EXPECT_NO_THROW(bus().emit("calm"));
  // A ran once, from "calm". Its entry under "elsewhere" was never emitted, and the walk went on
  // although the map had been emptied.
  EXPECT_EQ(log_, (std::vector<std::string>{"A"}));
}

TEST_F(EventManagerTest, HandlerErrorEndsTheDispatch) {
  bus().on("e", [](const std::any&) { throw std::runtime_error("boom"); });
  bus().on("e", [](const std::any&) { g_log->push_back("after"); });
  // The handler's exception reaches the caller of emit with its own type, and the second handler
  // does not run.
  EXPECT_THROW(bus().emit("e"), std::runtime_error);
  EXPECT_TRUE(log_.empty());
}

// A handler that destroys another owner and emits the same event again: the nested walk drops
// the dead entry without disturbing the outer one.
TEST_F(EventManagerTest, NestedDispatchSkipsOwnersDestroyedMeanwhile) {
  Listener& victim = Make("victim");
  int depth = 0;
  bus().on("e", [&](const std::any&) {
    // Ends the recursion: the outer call sees 0 and goes on to destroy and emit, the nested one
    // sees 1 and returns.
    if (depth++ > 0) return;
    engine::DestroyImmediate(victim.Object());
    bus().emit("e");
  });
  bus().on("e", victim.Bound(), &victim);
  EXPECT_NO_THROW(bus().emit("e"));
  EXPECT_TRUE(log_.empty());
  // Only the lambda's entry is left. The outer walk then finishes without an exception, so
  // dropping a dead entry does not count as a change of the list.
  EXPECT_EQ(bus().Count("e"), 1u);
}

}  // namespace
}  // namespace korvo
