/*
 * Draws many values from the shared RandomUtils instance and holds them against their bounds.
 * Integer ranges leave out the upper bound, while float ranges allow both ends and take them in
 * either order. The engine's generator supplies the draws, so seeding it first makes the
 * statistical checks repeatable.
 */
#include "core/RandomUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/engine/Random.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

TEST(RandomUtils, LimitIntegerExcludesTheUpperBound) {
  korvo::test::ScopedContext context;
  engine::Random::InitState(1234);
  auto& random = RandomUtils::Instance();
  EXPECT_EQ(&random, &RandomUtils::Instance());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(random.limitInteger(0, 1), 0);

  // The table generator's bounds: every value 1..127 appears, 0 and 128 never.
  std::set<int32_t> seen;
  // 20000 draws over 127 values is about 157 for each, so a value that never appears points to
  // wrong bounds and not to chance.
  for (int i = 0; i < 20000; ++i) {
    const int32_t v = random.limitInteger(1, 128);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 128);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 127u);

  // Extreme and empty ranges stay in bounds.
  for (int i = 0; i < 100; ++i) {
    // This range is 4294967295 wide, which overflows an int32 if the width is computed in that
    // type.
    const int32_t v = random.limitInteger(INT32_MIN, INT32_MAX);
    EXPECT_LT(v, INT32_MAX);
  }
  // An empty or reversed range returns its first argument.
  EXPECT_EQ(random.limitInteger(5, 5), 5);
  EXPECT_EQ(random.limitInteger(5, -3), 5);
}

TEST(RandomUtils, LimitIncludesBothEnds) {
  korvo::test::ScopedContext context;
  engine::Random::InitState(99);
  auto& random = RandomUtils::Instance();
  for (int i = 0; i < 2000; ++i) {
    const float v = random.limit(-2.5f, 2.5f);
    ASSERT_GE(v, -2.5f);
    ASSERT_LE(v, 2.5f);
  }
  EXPECT_EQ(random.limit(3.0f, 3.0f), 3.0f);

  // Bounds in either order give the same uniform spread.
  float low = 10, high = -10, sum = 0;
  // low and high start beyond the opposite ends of the range, so the first draw replaces both.
  for (int i = 0; i < 4000; ++i) {
    const float v = random.limit(2.5f, -2.5f);
    ASSERT_GE(v, -2.5f);
    ASSERT_LE(v, 2.5f);
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
  }
  EXPECT_LT(low, -2.4f);
  EXPECT_GT(high, 2.4f);
  // A uniform spread 5 wide deviates by about 1.44, so the mean of 4000 draws strays by about
  // 0.023, well inside 0.15.
  EXPECT_NEAR(sum / 4000, 0.0f, 0.15f);
}

TEST(RandomUtils, SameSeedRepeatsTheSequence) {
  korvo::test::ScopedContext context;
  auto& random = RandomUtils::Instance();
  engine::Random::InitState(42);
  const int32_t a = random.limitInteger(0, 1000000);
  const float b = random.limit(0.0f, 1.0f);
  engine::Random::InitState(42);
  // Each draw advances the shared state, so the replay has to make the two calls in the same
  // order.
  EXPECT_EQ(random.limitInteger(0, 1000000), a);
  EXPECT_EQ(random.limit(0.0f, 1.0f), b);

  // Seeding from the clock just has to work and change the state.
  random.initRandomSeed();
  std::set<int32_t> draws;
  for (int i = 0; i < 8; ++i) draws.insert(random.limitInteger(0, 1 << 30));
  EXPECT_GT(draws.size(), 1u);
}

}  // namespace
}  // namespace korvo
