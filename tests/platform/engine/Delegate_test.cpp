#include "platform/engine/Delegate.h"

#include <gtest/gtest.h>

#include <memory>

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
  EXPECT_EQ(IntHandler::WithId(7, lambda), IntHandler::WithId(7, [](int) {}));
  EXPECT_NE(IntHandler::WithId(7, lambda), IntHandler::WithId(8, lambda));

  EXPECT_EQ(IntHandler(), IntHandler(nullptr));
  EXPECT_NE(IntHandler(), first);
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
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ev.Empty());
}

TEST(Event, DestroyedByItsOwnHandler) {
  auto ev = std::make_unique<engine::Event<>>();
  int later = 0;
  *ev += [&] { ev.reset(); };
  *ev += [&] { ++later; };
  ev->Invoke();
  EXPECT_EQ(ev, nullptr);
  EXPECT_EQ(later, 0);
}

}  // namespace
