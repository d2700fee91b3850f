/*
 * Checks when two handlers count as equal and how an event behaves while its handlers change it.
 * Removing with -= looks up an equal handler, whereas a Subscription takes away its own handler
 * when it is dropped or replaced. Several tests remove, clear or destroy from inside a running
 * handler and read the outcome from a log or a counter.
 */
#include "platform/engine/Delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Event.h"

namespace {

struct Counter {
  int total = 0;
  void Add(int v) { total += v; }
  void AddTwice(int v) { total += 2 * v; }
  int Get() const { return total; }
};

int g_free = 0;
void FreeAdd(int v) {
  g_free += v;
}

using IntHandler = engine::Delegate<void(int)>;

TEST(Delegate, IdentityRules) {
  Counter a, b;
  // A bound member is identified by its object and method together, so changing either one makes a
  // different handler.
  EXPECT_EQ(IntHandler::Bind(&a, &Counter::Add), IntHandler::Bind(&a, &Counter::Add));
  EXPECT_NE(IntHandler::Bind(&a, &Counter::Add), IntHandler::Bind(&b, &Counter::Add));
  EXPECT_NE(IntHandler::Bind(&a, &Counter::Add), IntHandler::Bind(&a, &Counter::AddTwice));
  EXPECT_EQ(IntHandler::Bind(&a, &Counter::Add).Target(), &a);
  EXPECT_EQ(IntHandler::Bind(&FreeAdd), IntHandler::Bind(&FreeAdd));
  EXPECT_EQ(IntHandler(&FreeAdd), IntHandler::Bind(&FreeAdd));

  auto lambda = [](int) {};
  IntHandler first(lambda), second(lambda);
  IntHandler copy = first;
  EXPECT_EQ(first, copy);
  EXPECT_NE(first, second);  // separately made lambdas are distinct handlers
  // With an id the callable plays no part: two different lambdas under 7 are equal, while one
  // lambda under 7 and 8 is not.
  EXPECT_EQ(IntHandler::WithId(7, lambda), IntHandler::WithId(7, [](int) {}));
  EXPECT_NE(IntHandler::WithId(7, lambda), IntHandler::WithId(8, lambda));

  EXPECT_EQ(IntHandler(), IntHandler(nullptr));
  EXPECT_NE(IntHandler(), first);
  // Binding to a null object gives an empty handler, which tests as false.
  EXPECT_FALSE(IntHandler::Bind(static_cast<Counter*>(nullptr), &Counter::Add));
}

TEST(Delegate, CallsBoundMembersAndReturnsValues) {
  Counter c;
  IntHandler::Bind(&c, &Counter::Add)(5);
  auto get = engine::Delegate<int()>::Bind(static_cast<const Counter*>(&c), &Counter::Get);
  EXPECT_EQ(get(), 5);
}

TEST(Event, RemovesByEqualityOneAtATimeLatestFirst) {
  Counter c;
  std::vector<std::string> order;
  engine::Event<int> ev;
  IntHandler tagA = IntHandler::WithId(1, [&](int) { order.push_back("a"); });
  IntHandler tagB = IntHandler::WithId(2, [&](int) { order.push_back("b"); });
  ev += tagA;
  ev += tagB;
  ev += tagA;
  ev += IntHandler::Bind(&c, &Counter::Add);
  ev(1);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(c.total, 1);

  order.clear();
  // The event holds a, b, a and Add. Id 1 matches both a entries and the last of them goes,
  // leaving a and b once Add is removed too.
  ev -= IntHandler::WithId(1, [](int) {});  // removes the later "a" only
  ev -= IntHandler::Bind(&c, &Counter::Add);
  ev -= IntHandler::Bind(&c, &Counter::AddTwice);  // not there: nothing happens
  ev(1);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(c.total, 1);
  EXPECT_EQ(ev.Count(), 2u);
}

TEST(Event, HandlersChangingTheEventDuringARun) {
  engine::Event<> ev;
  std::vector<std::string> order;
  engine::Delegate<void()> late = [&] { order.push_back("late"); };
  engine::Delegate<void()> victim = [&] { order.push_back("victim"); };
  // Made empty first, so that the lambda assigned next can name it in order to remove itself.
  engine::Delegate<void()> self;
  self = [&] {
    order.push_back("self");
    ev -= self;    // removing itself while running
    ev -= victim;  // a later handler removed in this run is not called
    ev += late;    // added in this run: runs from the next run on
  };
  ev += self;
  ev += victim;
  ev();
  EXPECT_EQ(order, (std::vector<std::string>{"self"}));
  order.clear();
  ev();
  EXPECT_EQ(order, (std::vector<std::string>{"late"}));
}

TEST(Event, ClearInsideAHandlerStopsTheRun) {
  engine::Event<int> ev;
  int calls = 0;
  ev += [&](int) {
    ++calls;
    ev.Clear();
  };
  ev += [&](int) { ++calls; };
  ev(0);
  ev(0);
  // The first call stops after one handler and the second finds the event empty, so the count is
  // 1.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ev.Empty());
}

TEST(Event, DestroyedByItsOwnHandler) {
  auto ev = std::make_unique<engine::Event<>>();
  int later = 0;
  *ev += [&] { ev.reset(); };
  *ev += [&] { ++later; };
  // The handler deletes the event in the middle of this call, which must then neither run another
  // handler nor touch the event's members.
  ev->Invoke();
  EXPECT_EQ(ev, nullptr);
  EXPECT_EQ(later, 0);
}

TEST(Subscription, DroppingItUnsubscribesAndMovingItKeepsTheHandler) {
  engine::Event<int> ev;
  std::vector<std::string> log;
  engine::Subscription kept =
      ev.Subscribe([&](int v) { log.push_back("kept" + std::to_string(v)); });
  {
    engine::Subscription scoped =
        ev.Subscribe([&](int v) { log.push_back("scoped" + std::to_string(v)); });
    ev.Invoke(1);
  }
  ev.Invoke(2);
  engine::Subscription moved = std::move(kept);
  EXPECT_FALSE(kept.active());
  EXPECT_TRUE(moved.active());
  ev.Invoke(3);
  moved = ev.Subscribe([&](int v) { log.push_back("new" + std::to_string(v)); });  // old one goes
  ev.Invoke(4);
  EXPECT_EQ(log, (std::vector<std::string>{"kept1", "scoped1", "kept2", "kept3", "new4"}));
  // Only the new handler is left: the scoped one went with its block and the kept one with the
  // assignment.
  EXPECT_EQ(ev.Count(), 1u);
}

TEST(Subscription, OutlivesItsEventAndSurvivesClearAndRemovalDuringARun) {
  engine::Subscription orphan;
  {
    engine::Event<> ev;
    orphan = ev.Subscribe([] {});
    EXPECT_TRUE(orphan.active());
  }
  // The event ended with the block, and the subscription reports that instead of staying active.
  EXPECT_FALSE(orphan.active());
  orphan.Unsubscribe();  // nothing left to remove

  engine::Event<> ev;
  int second = 0, fresh = 0;
  // This has to exist before the next callback captures it by reference, though it is filled in
  // only later.
  engine::Subscription b;
  engine::Subscription a = ev.Subscribe([&] { b.Unsubscribe(); });
  b = ev.Subscribe([&] { ++second; });
  ev.Invoke();
  EXPECT_EQ(second, 0);  // removed during the run: not called later in it
  ev.Clear();
  EXPECT_FALSE(a.active());
  // A cleared slot's token must not remove a later subscriber.
  engine::Subscription c = ev.Subscribe([&] { ++fresh; });
  a.Unsubscribe();
  ev.Invoke();
  EXPECT_EQ(fresh, 1);
  EXPECT_TRUE(c.active());
}

// Unlike Invoke, which stops when a handler destroys the event, InvokeOnce still runs the handlers
// that follow: the second one resets the owner, yet the third is called and the count reaches 3.
TEST(Event, InvokeOnceRunsEveryoneEvenWhenTheOwnerGoes) {
  auto ev = std::make_unique<engine::Event<>>();
  int runs = 0;
  *ev += [&] { ++runs; };
  engine::Subscription s = ev->Subscribe([&] {
    ++runs;
    ev.reset();
  });
  *ev += [&] { ++runs; };
  ev->InvokeOnce();
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(s.active());
}

}  // namespace
