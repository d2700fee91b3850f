#pragma once
// A curve of Hermite keys: each key has a time, a value and the slopes arriving (inTangent) and
// leaving (outTangent). Between two keys the value follows the cubic Hermite spline built from
// the left key's outTangent and the right key's inTangent; before the first key and after the
// last the curve holds the end value (clamped ends). An empty curve evaluates to 0.
//
// A non-finite tangent on either side of a segment makes it a step: the segment holds the left
// key's value until the right key's time. Times that are not finite are dropped on insertion.

#include <cstddef>
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;

  constexpr Keyframe() = default;
  constexpr Keyframe(float t, float v) : time(t), value(v) {}
  constexpr Keyframe(float t, float v, float in, float out)
      : time(t), value(v), inTangent(in), outTangent(out) {}
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys in any order; they are sorted by time (stable, so equal times keep their order).
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // Two keys with tangents zero: a horizontal line of `value` from t0 to t1.
  static AnimationCurve Constant(float t0, float t1, float value);
  // A straight line from (t0, v0) to (t1, v1); a single key when t0 == t1.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Ease in and out from (t0, v0) to (t1, v1): flat tangents at both ends.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  float Evaluate(float time) const;

  // Inserts keeping the keys sorted; returns the key's index, or -1 for a non-finite time.
  int AddKey(const Keyframe& key);
  void RemoveKey(std::size_t index);
  void Clear() { keys_.clear(); }

  std::size_t length() const { return keys_.size(); }
  const std::vector<Keyframe>& keys() const { return keys_; }
  const Keyframe& operator[](std::size_t i) const { return keys_[i]; }
  // Time span of the keys; both 0 for an empty curve.
  float startTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
  float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

 private:
  std::vector<Keyframe> keys_;  // sorted by time, all times finite
};

}  // namespace engine
