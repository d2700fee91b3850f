/*
 * Checks how the list grows its buffer, what it hands out as arrays, and how removing and sorting
 * treat the slots. The buffer can be longer than the element count, and indexing reaches slots
 * beyond that count, which lets the tests see that vacated ones are zeroed. Arrays handed out may
 * be shared with the buffer or between calls, so a later call can change an earlier result.
 */
#include "containers/BufferedList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"

namespace {

using korvo::BufferedList;

TEST(BufferedList, MakeLargerThanRoundsUpToPowersOfTwo) {
  struct Case {
    int initialCap, request, expected;
  };
  // With no buffer yet, 10 gives 32 and 100 gives 128; a capacity of 64 already covers 40 and
  // stays, while 32 doubles to 64.
  for (Case c : {Case{0, 10, 32}, Case{0, 100, 128}, Case{64, 40, 64}, Case{32, 40, 64}}) {
    BufferedList<int> l;
    if (c.initialCap) l.MakeLargerThan(c.initialCap);
    l.MakeLargerThan(c.request);
    EXPECT_EQ(l.Capacity(), c.expected) << c.initialCap << " -> " << c.request;
  }
}

TEST(BufferedList, ToApproximateArrayUsesCachedPowerOfTwoArrays) {
  struct Case {
    int size, length;
  };
  for (Case c : {Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{65536, 65536}}) {
    BufferedList<int> l;
    for (int i = 0; i < c.size; ++i) l.Add(i + 1);
    auto a = l.ToApproximateArray();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<int>(a->size()), c.length) << c.size;
    EXPECT_EQ((*a)[c.size - 1], c.size);
    if (c.length > c.size) {
      EXPECT_EQ(a->back(), 0);
    }
  }
  BufferedList<int> l;
  EXPECT_EQ(l.ToApproximateArray(), nullptr);
  for (int i = 0; i < 7; ++i) l.Add(i + 1);
  for (int i = 0; i < 2; ++i) l.Pop();
  auto first = l.ToApproximateArray();  // 5 elements
  l.Add(6);
  l.Add(7);
  (*first)[7] = 99;
  auto second = l.ToApproximateArray();  // 7 elements
  // Sizes 5 and 7 both round up to 8, so both calls return the same array, and the second
  // overwrites what the first caller still holds.
  EXPECT_EQ(first, second);
  EXPECT_EQ((*second)[7], 0) << "the tail is reset";

  BufferedList<int> big;
  // One element past 65536, the largest size tried above, the list's own buffer comes back instead
  // of a rounded-up array.
  for (int i = 0; i < 65537; ++i) big.Add(i);
  EXPECT_EQ(big.ToApproximateArray(), big.buffer);
}

TEST(BufferedList, ClearsVacatedSlotsAndSharesUntrimmedArray) {
  BufferedList<int> l;
  EXPECT_EQ(l.ToArray(), nullptr);
  for (int v : {1, 3, 2, 4}) l.Add(v);
  EXPECT_EQ(l.ToArray()->size(), 32u);
  EXPECT_EQ(l.RemoveAll(std::function<bool(const int&)>()), 0);
  EXPECT_EQ(l.RemoveAll(static_cast<bool (*)(const int&)>(nullptr)), 0);
  EXPECT_EQ(l.size, 4);
  EXPECT_EQ(l.RemoveAll([](int v) { return v > 2; }), 2);
  EXPECT_EQ(l.size, 2);
  EXPECT_EQ(l[0], 1);
  EXPECT_EQ(l[1], 2);
  EXPECT_EQ(l[2], 0);
  EXPECT_EQ(l[3], 0);
  EXPECT_TRUE(l.Remove(1));
  EXPECT_EQ(l[1], 0);
  // A negative index appends: one element is left, so 9 lands in slot 1.
  l.Insert(-1, 9);
  EXPECT_EQ(l[1], 9);
  l.Clear();
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[1], 0);
}

TEST(BufferedList, IndexOfMatchesObjectsByIdentity) {
  auto a = std::make_shared<int>(7), twin = std::make_shared<int>(7);
  BufferedList<std::shared_ptr<int>> l;
  l.Add(a);
  EXPECT_EQ(l.IndexOf(a), 0);
  EXPECT_EQ(l.IndexOf(twin), -1);
  BufferedList<engine::Color32> colours;
  colours.Add({1, 2, 3, 4});
  EXPECT_EQ(colours.IndexOf({1, 2, 3, 4}), 0);
}

TEST(BufferedList, SortsKeepEqualElementsAndSurviveBadComparers) {
  struct Item {
    int key, tag;
  };
  BufferedList<Item> l;
  for (Item i : {Item{2, 0}, Item{1, 1}, Item{1, 2}}) l.Add(i);
  l.Sort([](const Item& a, const Item& b) { return a.key - b.key; });
  EXPECT_EQ(l[0].tag, 1);
  EXPECT_EQ(l[1].tag, 2);
  EXPECT_EQ(l[2].tag, 0);

  struct Random : BufferedList<int>::Comparer {
    mutable unsigned state = 1;
    int Compare(const int&, const int&) const override {
      state = state * 1103515245 + 12345;
      // Gives -1, 0 or 1 whatever the arguments are, so the answers contradict one another.
      return static_cast<int>((state >> 16) % 3) - 1;
    }
  };
  BufferedList<int> n;
  for (int i = 0; i < 200; ++i) n.Add(200 - i);
  n.Sort(Random{});  // nonsense answers: must stay in range and keep every element
  std::vector<int> all(n.buffer->begin(), n.buffer->begin() + n.size);
  std::sort(all.begin(), all.end());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(all[i], i + 1);
  n.Sort();
  EXPECT_EQ(n[0], 1);
  EXPECT_EQ(n[199], 200);
  // Never answers 0: an element compared with itself counts as greater, so a scan relying on
  // equality to stop would run on.
  n.Sort([](const int& a, const int& b) { return a >= b ? 1 : -1; });  // must end
}

}  // namespace
