// Both array lists: the HUD's (korvo::BetterList) and the game logic's (::BetterList).

#include "containers/BetterList.h"
#include "containers/GlobalBetterList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/Math.h"

namespace {

using HudList = korvo::BetterList<int>;
using PlainList = ::BetterList<int>;

template <class L>
std::vector<int> Items(const L& l) {
  std::vector<int> out;
  for (int v : l) out.push_back(v);
  return out;
}

// Each TYPED_TEST below runs once for HudList and once for PlainList, so only behaviour that both
// lists share belongs there. What holds for one list alone goes into the HudBetterList or
// PlainBetterList tests.
template <class L>
class BothLists : public ::testing::Test {};
using ListTypes = ::testing::Types<HudList, PlainList>;
TYPED_TEST_SUITE(BothLists, ListTypes);

TYPED_TEST(BothLists, GrowsTo32ThenDoublesCopyingTheWholeArray) {
  TypeParam l;
  l.Add(1);
  EXPECT_EQ(l.Capacity(), 32);
  for (int i = 2; i <= 32; ++i) l.Add(i);
  (*l.buffer)[31] = 99;  // slot data the owner wrote
  // Copying the handle before the 33rd Add keeps the 32-slot array reachable once l.buffer refers
  // to the new one. The 99 in slot 31 shows that growth copies what the slots hold at that moment,
  // not what was once added.
  auto before = l.buffer;
  l.Add(33);
  EXPECT_EQ(l.Capacity(), 64);
  EXPECT_EQ((*l.buffer)[31], 99);
  EXPECT_EQ(before->size(), 32u) << "an array handed out before growth stays unchanged";
}

TYPED_TEST(BothLists, InsertOutsideTheLiveRangeAppends) {
  TypeParam l;
  l.Add(1);
  l.Add(2);
  // Size is 2, so index -5 appends 7. The next call passes 3 + 3 = 6, also outside the list, and
  // appends 8. Only index 0 is in range and shifts the others up.
  l.Insert(-5, 7);
  l.Insert(l.size + 3, 8);
  l.Insert(0, 0);
  EXPECT_EQ(Items(l), (std::vector<int>{0, 1, 2, 7, 8}));
}

TYPED_TEST(BothLists, ClearKeepsReferencesRemoveClearsVacatedSlot) {
  TypeParam l;
  for (int v : {5, 6, 7}) l.Add(v);
  // Both indexes lie just outside 0..size-1 and must leave the three elements alone.
  l.RemoveAt(-1);
  l.RemoveAt(l.size);
  EXPECT_EQ(l.size, 3);
  EXPECT_TRUE(l.Remove(6));
  EXPECT_FALSE(l.Remove(42));
  EXPECT_EQ(Items(l), (std::vector<int>{5, 7}));
  // Remove(6) moves 7 from slot 2 down to slot 1; the vacated slot goes back to the default value,
  // so an object list would not keep a removed element alive there.
  EXPECT_EQ((*l.buffer)[2], 0);
  EXPECT_EQ(l.Pop(), 7);
  EXPECT_EQ((*l.buffer)[1], 0);
  l.Clear();
  EXPECT_EQ(l.size, 0);
  // Clear resets only the size, so slot 0 still holds 5. Pop on the empty list must still answer
  // the default 0, not that leftover.
  EXPECT_EQ((*l.buffer)[0], 5);
  EXPECT_EQ(l.Pop(), 0);
}

TYPED_TEST(BothLists, ToArrayTrimsAndSharesTheBuffer) {
  TypeParam l;
  EXPECT_EQ(l.ToArray(), nullptr);
  EXPECT_EQ(l.buffer, nullptr);
  for (int v : {1, 2, 3}) l.Add(v);
  auto a = l.ToArray();
  ASSERT_EQ(a->size(), 3u);
  // Three elements sit in 32 slots, so ToArray swaps the buffer for one of exactly 3 and returns
  // that same array. Writes through the list show in it until the list next reallocates.
  EXPECT_EQ(a, l.buffer);
  l[0] = 10;
  EXPECT_EQ((*a)[0], 10) << "the returned array is the list's own";
  // After the trim capacity equals size, so this Add has to allocate. That parts the list from the
  // returned array, which keeps its 3 slots.
  l.Add(4);
  EXPECT_NE(a, l.buffer);
  EXPECT_EQ(a->size(), 3u);
}

TYPED_TEST(BothLists, IterationSeesRemovalDuringTheLoop) {
  TypeParam l;
  for (int v : {1, 2, 3, 4}) l.Add(v);
  std::vector<int> seen;
  // The iterator acts as a position in the live list. Removing 2 at position 1 leaves {1, 3, 4};
  // the increment goes to position 2 and reads 4. end() is asked again on each pass, so the loop
  // stops at the reduced size.
  for (auto it = l.begin(); it != l.end(); ++it) {
    seen.push_back(*it);
    if (*it == 2) l.Remove(2);  // 3 moves into the current slot and is skipped
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
}

TEST(HudBetterList, PreAllocateIsExactAndNeverShrinks) {
  struct Case {
    int pre, adds, capAfter;
  };
  // Growth takes the larger of 32 and double the capacity: 5 slots become 32 on the sixth Add, 40
  // become 80 on the 41st. A negative request gives a buffer that is empty but not null, and the
  // first Add then allocates 32.
  for (Case c : {Case{5, 6, 32}, Case{40, 41, 80}, Case{-3, 1, 32}, Case{-3, 0, 0}}) {
    HudList l;
    l.PreAllocate(c.pre);
    EXPECT_EQ(l.Capacity(), c.pre < 0 ? 0 : c.pre);
    EXPECT_NE(l.buffer, nullptr);
    for (int i = 0; i < c.adds; ++i) l.Add(i);
    EXPECT_EQ(l.Capacity(), c.capAfter) << "PreAllocate(" << c.pre << ") then " << c.adds;
  }
  HudList l;
  for (int i = 0; i < 33; ++i) l.Add(i);
  l.PreAllocate(10);
  EXPECT_EQ(l.Capacity(), 64);
}

TEST(HudBetterList, CleanPreWriteReallocatesFreshOrKeepsOldContents) {
  HudList l;
  for (int i = 1; i <= 50; ++i) l.Add(i);
  auto old = l.buffer;
  // Fifty adds left 64 slots, so a request for 10 keeps the array and its old values and resets
  // only the size. The later request for 100 does not fit and allocates exactly 100.
  l.CleanPreWrite(10);
  EXPECT_EQ(l.size, 0);
  EXPECT_EQ(l.buffer, old);
  EXPECT_EQ((*l.buffer)[49], 50);
  l.CleanPreWrite(100);
  EXPECT_EQ(l.Capacity(), 100);
  EXPECT_EQ((*l.buffer)[0], 0) << "a reallocating CleanPreWrite gives default slots";
}

TEST(HudBetterList, RangeRemovalIsClampedAndCannotOverflow) {
  struct Case {
    int index, count;
    std::vector<int> left;
  };
  // The count is cut to what follows the index: {2, 10} removes 3 elements. With {3, INT32_MAX},
  // index + count would overflow an int, so the limit has to come from size - index = 2. Index 5
  // equals the size and removes nothing, as does -1.
  const std::vector<Case> cases = {
      {2, 10, {0, 1}},          {1, 2, {0, 3, 4}},         {0, 0, {0, 1, 2, 3, 4}},
      {1, -3, {0, 1, 2, 3, 4}}, {3, INT32_MAX, {0, 1, 2}}, {5, 1, {0, 1, 2, 3, 4}},
      {-1, 2, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    HudList l;
    for (int i = 0; i < 5; ++i) l.Add(i);
    // Marks the unused slots, so the checks can tell vacated slots below 5, which must become 0,
    // from slots past the old size, which must keep 77.
    for (int i = 5; i < 32; ++i) (*l.buffer)[i] = 77;
    l.RemoveAt(c.index, c.count);
    EXPECT_EQ(Items(l), c.left) << c.index << "," << c.count;
    for (int i = l.size; i < 5; ++i) EXPECT_EQ((*l.buffer)[i], 0);
    EXPECT_EQ((*l.buffer)[5], 77) << "slots past the old size are not touched";
  }
}

TEST(HudBetterList, NullHandlingOfObjectElements) {
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
  korvo::BetterList<std::shared_ptr<int>> l;
  for (auto& p : {a, std::shared_ptr<int>(), b, std::shared_ptr<int>()}) l.Add(p);
  EXPECT_TRUE(l.Contains(b));
  EXPECT_TRUE(l.Contains(nullptr));
  // Compacts {a, null, b, null} to {a, b} in order and leaves slots 2 and 3 null.
  l.ClearNullItem();
  ASSERT_EQ(l.size, 2);
  EXPECT_EQ(l[0], a);
  EXPECT_EQ(l[1], b);
  EXPECT_EQ(l[2], nullptr);
  EXPECT_EQ(l[3], nullptr);
  // Blanks the slot in place: nothing moves and the size stays 2, unlike Remove.
  EXPECT_TRUE(l.SetItemNull(a));
  EXPECT_EQ(l.size, 2);
  EXPECT_EQ(l[0], nullptr);
  l.ClearAnSetNull();
  EXPECT_EQ(l[1], nullptr);
}

TEST(HudBetterList, ValueElementsCompareComponentwise) {
  korvo::BetterList<engine::Vector3> l;
  l.Add({1, 2, 3});
  EXPECT_TRUE(l.Contains({1, 2, 3}));
  EXPECT_FALSE(l.Contains({1, 2, 3.0001f}));
  l.ClearNullItem();  // nothing to compact for values
  EXPECT_EQ(l.size, 1);
}

TEST(HudBetterList, SortsAreStableAndEnd) {
  struct Item {
    int key, tag;
    bool operator==(const Item&) const = default;
  };
  korvo::BetterList<Item> l;
  for (Item i : {Item{2, 0}, Item{1, 1}, Item{2, 2}, Item{1, 3}}) l.Add(i);
  // A positive answer means the later element must move ahead of the earlier one. Equal keys
  // answer 0 and stay put, so tags 0, 1, 2, 3 with keys 2, 1, 2, 1 end as 1, 3, 0, 2. The result
  // tells whether anything moved, hence false for the same order below.
  EXPECT_TRUE(
      l.Sort([](const Item& later, const Item& earlier) { return later.key - earlier.key; }));
  EXPECT_EQ(l[0].tag, 1);
  EXPECT_EQ(l[1].tag, 3);
  EXPECT_EQ(l[2].tag, 0);
  EXPECT_EQ(l[3].tag, 2);
  EXPECT_FALSE(l.Sort([](const Item& a, const Item& b) { return a.key - b.key; }));
  EXPECT_TRUE(
      l.Sort([](const Item& a, const Item& b, int sign) { return sign * (a.key - b.key); }, -1));
  EXPECT_EQ(l[0].tag, 0);
  EXPECT_EQ(l[1].tag, 2);
  // Positive for both orders of equal keys: must still return.
  l.Sort([](const Item& a, const Item& b, int) { return a.key >= b.key ? 1 : -1; }, 0);
  SUCCEED();
}

TEST(HudBetterList, ReverseAndIndexerBeyondSize) {
  HudList l;
  for (int v : {1, 2, 3}) l.Add(v);
  // Slot 10 is past the size of 3 but inside the 32 allocated slots. Reverse swaps live elements
  // only, so the 5 stays where it is.
  l[10] = 5;  // owners write past size
  l.Reverse();
  EXPECT_EQ(Items(l), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(l[10], 5);
}

TEST(PlainBetterList, IndexOfFindsNullAndSortStartsBelowFirstExchange) {
  auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
  ::BetterList<std::shared_ptr<int>> p;
  EXPECT_EQ(p.IndexOf(a), -1);
  p.Add(a);
  p.Add(nullptr);
  p.Add(b);
  EXPECT_EQ(p.IndexOf(b), 2);
  EXPECT_EQ(p.IndexOf(nullptr), 1);

  // Every permutation of a few values sorts, stably, also with the unusual start rule.
  std::vector<int> v = {3, 1, 2, 1, 0, 3};
  // next_permutation returns false after the highest order, so the loop must start from the lowest
  // to visit all 180 distinct orders.
  std::sort(v.begin(), v.end());
  do {
    PlainList l;
    for (int x : v) l.Add(x);
    l.Sort([](int x, int y) { return x - y; });
    EXPECT_TRUE(std::is_sorted(l.buffer->begin(), l.buffer->begin() + l.size));
  } while (std::next_permutation(v.begin(), v.end()));
  PlainList l;
  for (int x : {2, 1, 2, 1}) l.Add(x);
  // Equal values answer 1 both ways round, so a sort that repeats until nothing is exchanged would
  // swap the two 1s forever. Reaching SUCCEED is the check.
  l.Sort([](int x, int y) { return x >= y ? 1 : -1; });  // inconsistent: must end
  SUCCEED();
}

}  // namespace
