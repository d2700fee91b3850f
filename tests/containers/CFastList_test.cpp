#include "containers/CFastList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using List = korvo::CFastList<std::string>;

std::vector<std::string> Walk(const List& l) {
  std::vector<std::string> out;
  for (auto it = l.begin(); it != l.end(); ++it) out.push_back(it.value());
  return out;
}

TEST(CFastList, EmptyListAndSentinel) {
  List l;
  EXPECT_EQ(l.size(), 0);
  EXPECT_TRUE(l.begin() == l.end());
  EXPECT_EQ(l.front(), "");
  EXPECT_EQ(l.back(), "");
  EXPECT_EQ(l.front_ptr(), l.back_ptr());
  for (const char* v : {"a", "b", "c"}) l.push_back(v);
  EXPECT_EQ(Walk(l), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(l.back(), "c");
  EXPECT_EQ(l.back_ptr()->m_pLast->m_value, "c");
}

TEST(CFastList, PopAndEraseKeepLinksConsistent) {
  List l;
  for (const char* v : {"a", "b", "c"}) l.push_back(v);
  l.pop_back();
  EXPECT_EQ(l.back(), "b");
  l.push_back("d");
  EXPECT_EQ(Walk(l), (std::vector<std::string>{"a", "b", "d"}));
  l.erase(l.end());
  EXPECT_EQ(l.size(), 3);
  l.erase(l.begin());
  EXPECT_EQ(Walk(l), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(l.front_ptr()->m_pLast, nullptr);
  auto mid = l.begin();
  ++mid;
  l.erase(mid);  // the last node
  EXPECT_EQ(l.back(), "b");
  l.pop_front();
  EXPECT_TRUE(l.begin() == l.end());
  EXPECT_EQ(l.back(), "");
  l.pop_front();
  l.pop_back();
  EXPECT_EQ(l.size(), 0);
}

TEST(CFastList, MisusedNodesAndIteratorsChangeNothing) {
  List l, other;
  l.push_back("a");
  other.push_back("x");
  auto it = l.begin();
  l.erase(it);
  l.erase(it);  // already detached
  EXPECT_EQ(l.size(), 0);
  l.push_back("b");
  l.erase(other.begin());     // a node of another list
  l.erase(List::Iterator());  // no node
  EXPECT_EQ(l.size(), 1);
  EXPECT_EQ(other.size(), 1);
  EXPECT_FALSE(l.push_back(other.front_ptr())) << "a linked node is refused";
  auto end = l.end();
  ++end;  // the shared end iterator stays on the sentinel
  EXPECT_TRUE(end == l.end());

  auto node = std::make_shared<List::Node>();
  node->m_value = "mine";
  EXPECT_TRUE(l.push_back(node));
  EXPECT_EQ(l.back(), "mine");
  l.clear();
  EXPECT_EQ(node->m_pNext, nullptr);
  EXPECT_EQ(node->m_pLast, nullptr);
  EXPECT_TRUE(l.push_back(node)) << "a cleared node can be linked again";
}

TEST(CFastList, SwapKeepsIteratorsOnTheirNodes) {
  List a, b;
  a.push_back("a");
  b.push_back("b");
  b.push_back("c");
  auto onB = b.begin();
  a.swap(b);
  EXPECT_EQ(Walk(a), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(Walk(b), (std::vector<std::string>{"a"}));
  std::vector<std::string> seen;
  for (; onB != a.end(); ++onB) seen.push_back(onB.value());
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
  a.erase(a.begin());  // nodes still belong to the list now holding them
  EXPECT_EQ(Walk(a), (std::vector<std::string>{"c"}));
}

TEST(CFastList, IteratorsAreSharedHandles) {
  List l;
  l.push_back("a");
  l.push_back("b");
  auto first = l.begin(), second = l.begin();
  ++first;
  EXPECT_EQ(second.value(), "a");
  auto holder = first;  // the same iterator object seen by two holders
  first++;
  EXPECT_TRUE(holder == l.end());
}

TEST(CFastList, LongListsClearWithoutRecursion) {
  korvo::CFastList<int> l;
  for (int i = 0; i < 1000000; ++i) l.push_back(i);
  EXPECT_EQ(l.size(), 1000000);
}  // destruction unlinks a million nodes one by one

TEST(CThreadFastList, BoundedPushReportsDrops) {
  korvo::CThreadFastList<int> q;
  EXPECT_TRUE(q.push_back(1, 3));
  EXPECT_TRUE(q.push_back(2, 3));
  EXPECT_TRUE(q.push_back(3, 3));
  EXPECT_FALSE(q.push_back(4, 3));
  EXPECT_TRUE(q.push_back(5, 0));
  korvo::CFastList<int> batch;
  batch.push_back(99);  // left over from an earlier batch: dropped
  q.pop_list(batch);
  std::vector<int> got;
  for (auto it = batch.begin(); it != batch.end(); ++it) got.push_back(it.value());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 5}));
  q.pop_list(batch);
  EXPECT_EQ(batch.size(), 0);
  EXPECT_TRUE(q.push_back(6, 1));
}

// Emptied batch nodes are reused for later values, except one the consumer still holds: it keeps
// its value and is never linked into the queue again.
TEST(CThreadFastList, RecycledNodesSpareTheOnesTheConsumerKeeps) {
  korvo::CThreadFastList<std::string> q;
  korvo::CFastList<std::string> batch;
  q.push_back("kept");
  q.push_back("reused");
  q.pop_list(batch);
  auto kept = batch.front_ptr();
  q.pop_list(batch);  // batch emptied: "reused"'s node goes back, "kept"'s stays with us
  for (const char* v : {"a", "b", "c"}) q.push_back(v);
  q.pop_list(batch);
  std::vector<std::string> got;
  for (auto it = batch.begin(); it != batch.end(); ++it) {
    EXPECT_NE(it.get_ptr(), kept);
    got.push_back(it.value());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(kept->m_value, "kept");
  EXPECT_EQ(kept->m_pNext, nullptr);
}

// Producers on real threads; the consumer drains per "frame". Every value arrives exactly once
// and each producer's values keep their order.
TEST(CThreadFastList, ProducersHandBatchesToOneConsumer) {
  constexpr int kProducers = 4, kPerProducer = 20000;
  korvo::CThreadFastList<int> q;
  std::atomic<int> done{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) q.push_back(p * kPerProducer + i);
      done.fetch_add(1);
    });
  }
  std::vector<int> last(kProducers, -1);
  int received = 0;
  korvo::CFastList<int> batch;
  bool finished = false;
  while (!finished) {
    finished = done.load() == kProducers;  // read before draining: nothing is left after
    q.pop_list(batch);
    for (auto it = batch.begin(); it != batch.end(); ++it) {
      int v = it.value(), p = v / kPerProducer;
      ASSERT_GT(v, last[p]);
      last[p] = v;
      ++received;
    }
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(received, kProducers * kPerProducer);
}

// The queue's lock under more threads than it lets in: a plain counter stays exact, and threads
// that gave up spinning while a holder kept it for milliseconds are woken by its release (a lost
// wake-up would hang here until the test's time limit).
TEST(HandOffLock, ExcludesAndWakesThreadsThatSlept) {
  korvo::HandOffLock lock;
  long counter = 0;
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t == 0 && i % 5000 == 0) {
          std::lock_guard<korvo::HandOffLock> hold(lock);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          ++counter;
        } else if (t == 1) {
          lock.lock_eager();
          ++counter;
          lock.unlock();
        } else {
          std::lock_guard<korvo::HandOffLock> hold(lock);
          ++counter;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
}

}  // namespace
