#include "platform/engine/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using engine::AnimationCurve;
using engine::Keyframe;

TEST(AnimationCurveTest, EmptyAndSingleKey) {
  AnimationCurve empty;
  EXPECT_EQ(empty.Evaluate(0.5f), 0.0f);
  EXPECT_EQ(empty.startTime(), 0.0f);
  AnimationCurve one({Keyframe(2, 7)});
  for (float t : {-10.0f, 2.0f, 99.0f}) EXPECT_EQ(one.Evaluate(t), 7.0f) << t;
}

TEST(AnimationCurveTest, EndsAreClampedAndKeysHitExactly) {
  AnimationCurve c({Keyframe(1, 3, 0, 5), Keyframe(0, 1, 0, 2), Keyframe(2, -4, 1, 0)});
  ASSERT_EQ(c.length(), 3u);
  EXPECT_EQ(c[0].time, 0.0f);  // sorted on construction
  EXPECT_EQ(c.Evaluate(-1), 1.0f);
  EXPECT_EQ(c.Evaluate(0), 1.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(1), 3.0f);
  EXPECT_EQ(c.Evaluate(2), -4.0f);
  EXPECT_EQ(c.Evaluate(1e9f), -4.0f);
  EXPECT_EQ(c.Evaluate(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(AnimationCurveTest, HermiteSegmentValues) {
  struct Case {
    Keyframe k0, k1;
    float t, want;
  };
  const Case cases[] = {
      // Tangents equal to the chord slope give a straight line.
      {{0, 0, 0, 2}, {1, 2, 2, 0}, 0.25f, 0.5f},
      // Flat tangents: smoothstep, 0.5 in the middle, 0.15625 at a quarter.
      {{0, 0}, {1, 1}, 0.5f, 0.5f},
      {{0, 0}, {1, 1}, 0.25f, 0.15625f},
      // A segment 2 long: tangents scale with its length (slope 1 each side -> linear).
      {{0, 0, 0, 1}, {2, 2, 1, 0}, 0.5f, 0.5f},
      // Out tangent 4 over a flat target overshoots: s=0.5 -> 0.5*0 + 0.125*4 + 0.5*0 = 0.5.
      {{0, 0, 0, 4}, {1, 0, 0, 0}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    AnimationCurve curve({c.k0, c.k1});
    EXPECT_NEAR(curve.Evaluate(c.t), c.want, 1e-6f) << c.t;
  }
}

TEST(AnimationCurveTest, InfiniteTangentSteps) {
  const float inf = std::numeric_limits<float>::infinity();
  AnimationCurve c({Keyframe(0, 1, 0, inf), Keyframe(1, 5)});
  EXPECT_EQ(c.Evaluate(0.99f), 1.0f);
  EXPECT_EQ(c.Evaluate(1.0f), 5.0f);
}

TEST(AnimationCurveTest, AddRemoveKeepOrderAndRejectBadTimes) {
  AnimationCurve c = AnimationCurve::Linear(0, 0, 1, 10);
  EXPECT_NEAR(c.Evaluate(0.3f), 3.0f, 1e-5f);
  EXPECT_EQ(c.AddKey(Keyframe(0.5f, 100)), 1);
  EXPECT_EQ(c.AddKey(Keyframe(std::nanf(""), 1)), -1);
  EXPECT_EQ(c.length(), 3u);
  EXPECT_EQ(c.Evaluate(0.5f), 100.0f);
  c.RemoveKey(1);
  c.RemoveKey(42);  // out of range: ignored
  EXPECT_EQ(c.length(), 2u);
  // Two keys at one time: a zero-length segment never divides by zero.
  c.AddKey(Keyframe(1, 20));
  EXPECT_EQ(c.Evaluate(1), 20.0f);
  EXPECT_TRUE(std::isfinite(c.Evaluate(0.999f)));

  EXPECT_EQ(AnimationCurve::Constant(0, 1, 0.7f).Evaluate(0.4f), 0.7f);
  EXPECT_FLOAT_EQ(AnimationCurve::EaseInOut(0, 2, 2, 4).Evaluate(1), 3.0f);
}

}  // namespace
