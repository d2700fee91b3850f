/*
 * Pins down how names are split into text and digit runs and how two split names are ordered. The
 * first differing part decides, with digit runs read as numbers, and the split parts stay in a
 * table until Dispose empties it. Comparisons go through IStringComparer, because the comparer's
 * own typed Compare throws.
 */
#include "core/NaturalSortComparer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvo {
namespace {

// Reduces a result to -1, 0 or 1, so the table depends on its sign and not on its size.
int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(NaturalSortComparer, SplitKeepsDigitRunsAndDropsSpaces) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(NaturalSortComparerBase::Split("a10b"), (Parts{"a", "10", "b"}));
  // Text and digit parts alternate, starting and ending with text, so a digit run at either edge
  // gets an empty part beside it.
  EXPECT_EQ(NaturalSortComparerBase::Split("10a"), (Parts{"", "10", "a"}));
  EXPECT_EQ(NaturalSortComparerBase::Split("a1"), (Parts{"a", "1", ""}));
  EXPECT_EQ(NaturalSortComparerBase::Split("a 1 b"), (Parts{"a", "1", "b"}));
  // Only the space character is dropped; a tab stays in its text part.
  EXPECT_EQ(NaturalSortComparerBase::Split("a\t1"), (Parts{"a\t", "1", ""}));
  EXPECT_EQ(NaturalSortComparerBase::Split(""), (Parts{""}));
  EXPECT_EQ(NaturalSortComparerBase::Split("12"), (Parts{"", "12", ""}));
}

TEST(NaturalSortComparer, AscendingOrderTable) {
  struct Case {
    const char* x;
    const char* y;
    int expected;
  };
  const Case cases[] = {
      {"file2", "file10", -1},
      {"file10", "file2", 1},
      {"a 1", "a1", 0},          // spaces are removed
      {"file9x", "file10", -1},  // 9 < 10 decides before the rest
      {"a1", "a", -1},           // more parts sort first
      {"a", "a1", 1},
      {"same", "same", 0},
      {"x01", "x1", 0},  // first differing part decides, and its values are equal
      {"a", "b", -1},
      // A digit run too long for an int32 makes the pair compare as text.
      {"v99999999999", "v100000000000", 1},
      {"v4294967296", "v5", -1},
  };
  // 4294967296 does not fit an int32, so it meets 5 as text, and 4 before 5 gives -1 where numbers
  // would give 1.
  NaturalSortComparer<std::string> comparer;
  IStringComparer& c = comparer;
  for (const auto& k : cases) {
    EXPECT_EQ(Sign(c.Compare(k.x, k.y)), k.expected) << k.x << " vs " << k.y;
  }
}

TEST(NaturalSortComparer, SortsNamesNaturallyBothWays) {
  std::vector<std::string> names = {"tex10", "tex2", "tex1", "tex", "tex20b", "tex20a"};
  NaturalSortComparer<int> ascending;
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return static_cast<IStringComparer&>(ascending).Compare(a, b) < 0;
  });
  // tex splits into one part and the other names into three, so it sorts behind them.
  EXPECT_EQ(names, (std::vector<std::string>{"tex1", "tex2", "tex10", "tex20a", "tex20b", "tex"}));

  NaturalSortComparer<int> descending(false);
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return static_cast<IStringComparer&>(descending).Compare(a, b) < 0;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"tex", "tex20b", "tex20a", "tex10", "tex2", "tex1"}));
}

TEST(NaturalSortComparer, CachesPartsUntilDisposeAndTypedCompareIsNotImplemented) {
  NaturalSortComparer<std::string> comparer;
  IStringComparer& c = comparer;
  c.Compare("b2", "b10");
  EXPECT_EQ(comparer.table.size(), 2u);
  EXPECT_EQ(comparer.table.at("b10"), (std::vector<std::string>{"b", "10", ""}));
  comparer.Dispose();
  EXPECT_TRUE(comparer.table.empty());
  EXPECT_THROW(comparer.Compare(std::string("a"), std::string("b")), NotImplemented);
}

}  // namespace
}  // namespace korvo
