/*
 * Checks korvo::CMyArray both as a growing array and as a table indexed by id. GrowSet stores at
 * an index and extends the size to cover it, and FindNextNull looks for a free slot. Several tests
 * read slots past the size on purpose, because what the clearing and removing calls leave there
 * can become visible again.
 */
#include "containers/CMyArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

using Ptr = std::shared_ptr<int>;
using korvo::CMyArray;

Ptr P(int v) {
  return std::make_shared<int>(v);
}

TEST(CMyArray, GrowthIs16ThenDoublingAndReserveIsExact) {
  CMyArray<Ptr> a;
  a.push_back(P(1));
  EXPECT_EQ(a.Capacity(), 16);
  for (int i = 0; i < 16; ++i) a.push_back(P(i));
  EXPECT_EQ(a.Capacity(), 32);
  EXPECT_TRUE(a.reserve(3));
  EXPECT_EQ(a.Capacity(), 32);

  CMyArray<Ptr> r;
  r.reserve(5);
  // Once storage exists growth simply doubles it, so the sixth element takes 5 slots to 10, not
  // 16. GrowSet(40) then allocates exactly the 41 slots it needs.
  for (int i = 0; i < 6; ++i) r.push_back(P(i));
  EXPECT_EQ(r.Capacity(), 10);
  r.GrowSet(40, P(40));
  EXPECT_EQ(r.Capacity(), 41);
  EXPECT_EQ(r.size(), 41);
}

TEST(CMyArray, GrowSetAndFindNextNullMakeAnIdTable) {
  CMyArray<Ptr> a;
  a.GrowSet(-1, P(0));
  EXPECT_EQ(a.size(), 0);
  a.GrowSet(4, P(4));
  EXPECT_EQ(a.size(), 5);
  EXPECT_EQ(a.Capacity(), 5);
  EXPECT_EQ(a.FindNextNull(0), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], nullptr);
  a.GrowSet(2, P(2));
  EXPECT_EQ(a.size(), 5);
  // Slot 2 has just been filled, so the search goes on to 3. A start past the end returns the
  // size, 5, the next id to append; a negative start counts as 0.
  EXPECT_EQ(a.FindNextNull(2), 3);
  EXPECT_EQ(a.FindNextNull(7), 5);
  EXPECT_EQ(a.FindNextNull(-3), 0);
  a.GrowSet(INT_MAX, P(9));  // would overflow the length
  EXPECT_EQ(a.size(), 5);
}

TEST(CMyArray, FastClearKeepsReferencesThatGrowSetExposes) {
  CMyArray<Ptr> a;
  Ptr x = P(1), y = P(2);
  a.push_back(x);
  a.push_back(y);
  a.push_back(P(3));
  a.push_back(P(4));
  a.FastClear();
  // FastClear reset only the size. Storing at index 2 raises it to 3, and slots 0 and 1 show their
  // old pointers instead of null.
  a.GrowSet(2, P(9));
  EXPECT_EQ(a.size(), 3);
  EXPECT_EQ(a[0], x);
  EXPECT_EQ(a[1], y);
  a.ClearAnSetNull();
  EXPECT_EQ(a[0], nullptr);
  a.Clear();
  EXPECT_EQ(a.Capacity(), 0);
}

TEST(CMyArray, RemovalIsGuardedAndAccessorsNeverLeaveTheStorage) {
  CMyArray<Ptr> a;
  EXPECT_EQ(a.front(), nullptr);
  EXPECT_EQ(a.back(), nullptr);
  EXPECT_EQ(a.Get(3), nullptr);
  a.Set(3, P(1));  // outside the capacity: ignored
  a.pop_back();
  a.pop_front();
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.ToArray(), nullptr);

  Ptr pa = P(1), pb = P(2), pc = P(3);
  a.push_back(pa);
  a.push_back(pb);
  a.push_back(pc);
  EXPECT_FALSE(a.IsValid(-1));
  EXPECT_FALSE(a.IsValid(3));
  a.Remove(3);
  EXPECT_EQ(a.size(), 3);
  auto copy = a.ToArray();
  a.Remove(0);
  // The other two elements moved down and the freed slot 2 became null. It is past the size but
  // inside the capacity, so it can still be read.
  EXPECT_EQ(a.size(), 2);
  EXPECT_EQ(a[0], pb);
  EXPECT_EQ(a[2], nullptr);
  ASSERT_EQ(copy->size(), 3u);
  EXPECT_EQ((*copy)[0], pa) << "ToArray copies";
  a.push_front(pa);
  EXPECT_EQ(a.front(), pa);
  EXPECT_EQ(a.back(), pc);
}

TEST(CMyArray, SortsEndEvenWithAnInconsistentComparer) {
  CMyArray<int> a;
  for (int v : {3, 1, 2, 1}) a.push_back(v);
  EXPECT_TRUE(a.Sort([](int later, int earlier) { return later - earlier; }));
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[3], 3);
  EXPECT_FALSE(a.Sort([](int x, int y, int) { return x - y; }, 0));
  // Equal values answer 1 in either order; the test passes if the sort returns at all.
  a.Sort([](int x, int y, int) { return x >= y ? 1 : -1; }, 0);
  SUCCEED();
}

}  // namespace
