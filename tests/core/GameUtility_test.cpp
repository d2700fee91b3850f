/*
 * Checks GameUtility's helpers for vectors, random points, device id, hashing, time conversion,
 * callback-driven loops and child lookup, mostly with values that can be worked out by hand. The
 * vector functions drop the y component unless their last argument is false. Some tests depend on
 * shared state and set it themselves: random tests seed the engine's generator inside a
 * ScopedContext, and time tests change the process time zone and restore it. The loop tests cover
 * continuations called at once as well as ones kept for later.
 */
#include "core/GameUtility.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Random.h"
#include "platform/engine/SystemInfo.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

using engine::Vector3;

TEST(GameUtility, VectorFunctionsTable) {
  // Flattened, the offset is 3 and 4, which gives 5. With the height of 5 included it is the root
  // of 9 + 25 + 16.
  EXPECT_FLOAT_EQ(GameUtility::Distance({0, 5, 0}, {3, 0, 4}), 5.0f);
  EXPECT_FLOAT_EQ(GameUtility::Distance({0, 5, 0}, {3, 0, 4}, false), std::sqrt(50.0f));

  EXPECT_EQ(GameUtility::Direction({2, 3, 4}, {2, 3, 4}), Vector3::zero());
  EXPECT_EQ(GameUtility::Direction({0, 9, 1}, {0, 0, 0}), Vector3(0, 0, 1));
  // Straight above: flattened away to nothing.
  EXPECT_EQ(GameUtility::Direction({0, 9, 0}, {0, 0, 0}), Vector3::zero());
  const Vector3 up = GameUtility::Direction({0, 9, 0}, {0, 0, 0}, false);
  EXPECT_FLOAT_EQ(up.y, 1.0f);
  // From b towards a.
  const Vector3 d = GameUtility::Direction({0, 0, 0}, {3, 0, 4});
  // The difference a - b is (-3, 0, -4) with length 5, hence -0.6 and -0.8.
  EXPECT_FLOAT_EQ(d.x, -0.6f);
  EXPECT_FLOAT_EQ(d.z, -0.8f);
  // A gap this small counts as no direction at all, instead of being scaled up to a unit vector.
  EXPECT_EQ(GameUtility::Direction({0, 0, 0}, {0, 0, 0.000001f}), Vector3::zero());

  EXPECT_NEAR(GameUtility::Angle({1, 0, 0}, {0, 0, 1}), 90.0f, 1e-4);
  // A zero vector has no angle to anything; the result is defined as 0 so that callers never meet
  // NaN.
  EXPECT_EQ(GameUtility::Angle({0, 0, 0}, {1, 2, 3}), 0.0f);
  EXPECT_EQ(GameUtility::Angle({0, 1, 0}, {1, 0, 0}), 0.0f);  // first vector flattens to zero
  EXPECT_NEAR(GameUtility::Angle({0, 1, 0}, {1, 0, 0}, false), 90.0f, 1e-4);
  EXPECT_NEAR(GameUtility::Angle({1, 0, 0}, {-2, 0, 0}), 180.0f, 1e-4);
  EXPECT_EQ(GameUtility::Angle({1, 0, 0}, {3, 0, 0}), 0.0f);
}

// The bounds are the centre plus and minus the range on x and z: 10 ± 2.5 and -4 ± 2.5. The y
// value passes through unchanged.
TEST(GameUtility, RandomPointStaysInRangeAndKeepsY) {
  korvo::test::ScopedContext context;
  engine::Random::InitState(3);
  for (int i = 0; i < 500; ++i) {
    const Vector3 p = GameUtility::getRandomPoint({10, 7, -4}, 2.5f);
    ASSERT_GE(p.x, 7.5f);
    ASSERT_LE(p.x, 12.5f);
    ASSERT_EQ(p.y, 7.0f);
    ASSERT_GE(p.z, -6.5f);
    ASSERT_LE(p.z, -1.5f);
  }
  // A negative range spreads as widely as its positive twin, over the whole square.
  engine::Random::InitState(5);
  float lowX = 0, highX = 0, lowZ = 0, highZ = 0;
  for (int i = 0; i < 500; ++i) {
    const Vector3 p = GameUtility::getRandomPoint({0, 1, 0}, -2.0f);
    ASSERT_GE(p.x, -2.0f);
    ASSERT_LE(p.x, 2.0f);
    ASSERT_GE(p.z, -2.0f);
    ASSERT_LE(p.z, 2.0f);
    lowX = std::min(lowX, p.x);
    highX = std::max(highX, p.x);
    lowZ = std::min(lowZ, p.z);
    highZ = std::max(highZ, p.z);
  }
  // With an even spread over a width of 4, about one draw in 40 falls within 0.1 of a given edge,
  // or roughly 12 in 500. The fixed seed makes the outcome repeatable.
  EXPECT_LT(lowX, -1.9f);
  EXPECT_GT(highX, 1.9f);
  EXPECT_LT(lowZ, -1.9f);
  EXPECT_GT(highZ, 1.9f);

  // r1 then r2 in draw order.
  engine::Random::InitState(11);
  // Drawing the two values by hand from the same seed pins the order, x before z. C++ leaves the
  // evaluation order of function arguments open, so drawing both inside one call could swap them.
  const float r1 = engine::Random::Range(-1.0f, 1.0f);
  const float r2 = engine::Random::Range(-1.0f, 1.0f);
  engine::Random::InitState(11);
  EXPECT_EQ(GameUtility::getRandomPoint({0, 0, 0}, 1.0f), Vector3(r1, 0, r2));
}

TEST(GameUtility, DeviceIdComesFromTheEngine) {
  korvo::test::ScopedContext context;
  EXPECT_FALSE(GameUtility::getDeviceID().empty());
  engine::SystemInfo::SetDeviceUniqueIdentifier("device-42");
  EXPECT_EQ(GameUtility::getDeviceID(), "device-42");
  // Clears the identifier set above, so that it does not carry over into later tests.
  engine::SystemInfo::SetDeviceUniqueIdentifier(std::nullopt);
}

// Because each non-ASCII character is replaced before hashing, different texts can share a hash:
// "café" and "caf?" give the same one.
TEST(GameUtility, Md5HashOfAsciiBytes) {
  EXPECT_EQ(GameUtility::md5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GameUtility::md5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(GameUtility::md5Hash("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
  // Each non-ASCII character (whatever its UTF-8 length) counts as one '?'.
  EXPECT_EQ(GameUtility::md5Hash("\xE4\xB8\xAD\xE6\x96\x87"), GameUtility::md5Hash("??"));
  EXPECT_EQ(GameUtility::md5Hash("caf\xC3\xA9"), GameUtility::md5Hash("caf?"));
  EXPECT_EQ(GameUtility::md5Hash("\xF0\x9F\x98\x80x"), GameUtility::md5Hash("?x"));
}

// Runs with the process time zone set to a fixed UTC+8 zone.
class LocalZone : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // The value is copied into a string, since the pointer from getenv may no longer be valid
    // after setenv.
    if (const char* tz = std::getenv("TZ")) previous_ = tz;
    // POSIX zone strings count westward, so -8 means eight hours ahead of UTC. The change takes
    // effect in the C library through tzset().
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Empty when TZ was not set at all, which TearDown restores by unsetting it. A variable set to
  // an empty string is kept apart from that case.
  std::optional<std::string> previous_;
};

TEST_F(LocalZone, TimeConversionsUseTheLocalEpochAndInvertToTheMillisecond) {
  using namespace std::chrono;
  const auto unixEpoch = system_clock::from_time_t(0);
  // The epoch is 1969-12-31 16:00 UTC here, so Unix time reads 8 hours late.
  EXPECT_EQ(GameUtility::ConvertDateTimeInt(unixEpoch), 8.0 * 3600 * 1000);
  EXPECT_EQ(GameUtility::ConvertIntDateTime(0), unixEpoch - hours(8));

  // The extra 456 microseconds are there to be lost: the conversion keeps 123 ms, and the way back
  // gives t floored to the millisecond.
  const auto t = system_clock::from_time_t(1700000000) + milliseconds(123) + microseconds(456);
  const double ms = GameUtility::ConvertDateTimeInt(t);
  EXPECT_EQ(ms, (1700000000.0 + 8 * 3600) * 1000 + 123);
  EXPECT_EQ(GameUtility::ConvertIntDateTime(ms), floor<milliseconds>(t));

  // Whole milliseconds back; absurd inputs stay inside the clock's range.
  EXPECT_EQ(GameUtility::ConvertIntDateTime(1.4), unixEpoch - hours(8) + milliseconds(1));
  // Equal results show that large inputs are clamped. A 64-bit nanosecond clock ends near 9.22e12
  // ms, so converting 1e300 directly would overflow. NaN is treated as 0.
  EXPECT_EQ(GameUtility::ConvertIntDateTime(1e300), GameUtility::ConvertIntDateTime(9e12));
  EXPECT_EQ(GameUtility::ConvertIntDateTime(std::nan("")), GameUtility::ConvertIntDateTime(0));

  EXPECT_EQ(GameUtility::ConvertIntDateTime(-1e300), GameUtility::ConvertIntDateTime(-9e12));
  EXPECT_GT(GameUtility::ConvertDateTimeInt(system_clock::time_point::max()), 9e12);

  // Floored, not truncated, before the epoch.
  EXPECT_EQ(GameUtility::ConvertDateTimeInt(unixEpoch - hours(8) - microseconds(500)), -1.0);
}

TEST(GameUtility, AsyncWhilstRunsUntilTheTestFails) {
  int rounds = 0;
  // An optional separates a loop that never reported its end from one that ended without error.
  std::optional<bool> result;
  // The condition is tested before each round, so it runs 100001 times for 100000 rounds, and the
  // last test ends the loop with error false.
  GameUtility::asyncWhilst([&](GameUtility::Continuation check) { check(rounds < 100000); },
                           [&](GameUtility::Continuation next) {
                             ++rounds;
                             next(false);
                           },
                           [&](bool error) { result = error; });
  // Called at once every time: a deep stack would have overflowed long before.
  EXPECT_EQ(rounds, 100000);
  EXPECT_EQ(result, false);
}

TEST(GameUtility, AsyncWhilstStopsOnErrorAndWaitsForLateContinuations) {
  std::optional<bool> result;
  int calls = 0;
  GameUtility::asyncWhilst([&](GameUtility::Continuation check) { check(true); },
                           [&](GameUtility::Continuation next) { next(++calls == 3); },
                           [&](bool error) { result = error; });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(result, true);

  // Continuations kept for later (another frame).
  GameUtility::Continuation pendingCheck, pendingNext;
  int tests = 0;
  result.reset();
  GameUtility::asyncWhilst(
      [&](GameUtility::Continuation check) {
        ++tests;
        // Returning without calling check suspends the loop. The stored continuation is then the
        // only way to resume it, and nothing runs in the meantime.
        pendingCheck = std::move(check);
      },
      [&](GameUtility::Continuation next) { pendingNext = std::move(next); },
      [&](bool error) { result = error; });
  EXPECT_EQ(tests, 1);
  pendingCheck(true);
  ASSERT_TRUE(pendingNext);
  EXPECT_EQ(tests, 1);
  // Moved into a local first, so the slot is free should the loop store another continuation while
  // this one runs.
  auto next = std::move(pendingNext);
  next(false);
  EXPECT_EQ(tests, 2);
  auto check = std::move(pendingCheck);
  check(false);
  EXPECT_EQ(result, false);
}

class Hierarchy : public korvo::test::EngineTest {
 protected:
};

// An empty component type, put on one object so that the typed lookup can be told from the plain
// one.
struct Marker : engine::Component {};

// Two objects named "target" sit at the same depth, so the result depends on the order in which
// the subtrees are visited.
TEST_F(Hierarchy, FindDeepChildPrefersTheDirectLookupThenSearchesDepthFirst) {
  auto& root = engine::SceneObject::Create("root");
  auto& a = engine::SceneObject::Create("a", root.GetTransform());
  auto& a1 = engine::SceneObject::Create("target", a.GetTransform());
  auto& b = engine::SceneObject::Create("b", root.GetTransform());
  auto& b1 = engine::SceneObject::Create("target", b.GetTransform());
  b1.AddComponent<Marker>();

  // Depth first in child order: a's subtree before b's.
  EXPECT_EQ(GameUtility::FindDeepChild(root, "target"), &a1.GetTransform());
  // A direct child wins over a deeper one found earlier.
  auto& direct = engine::SceneObject::Create("target", root.GetTransform());
  // The direct child was created last and comes after a and b, so a plain depth-first walk would
  // still have returned the one under a.
  EXPECT_EQ(GameUtility::FindDeepChild(root, "target"), &direct.GetTransform());
  // Paths go through the engine's lookup.
  EXPECT_EQ(GameUtility::FindDeepChild(root, "b/target"), &b1.GetTransform());
  EXPECT_EQ(GameUtility::FindDeepChild(root, "missing"), nullptr);
  EXPECT_EQ(GameUtility::FindDeepChild<Marker>(root, "b/target"), b1.GetComponent<Marker>());
  // Here the object exists but lacks the component, while in the next line there is no object.
  // Both give nullptr, so the typed form does not tell them apart.
  EXPECT_EQ(GameUtility::FindDeepChild<Marker>(root, "a"), nullptr);
  EXPECT_EQ(GameUtility::FindDeepChild<Marker>(root, "missing"), nullptr);
}

}  // namespace
}  // namespace korvo
