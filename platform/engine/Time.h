#pragma once
// Frame time. Game time advances by each frame's delta times the time scale; unscaled time by
// the raw delta; real time comes from a clock that tests can replace.

#include <cstdint>
#include <functional>

namespace engine {

class Time {
 public:
  static float deltaTime() { return static_cast<float>(delta_); }
  static float unscaledDeltaTime() { return static_cast<float>(unscaledDelta_); }
  static float time() { return static_cast<float>(time_); }
  static double timeAsDouble() { return time_; }
  static float unscaledTime() { return static_cast<float>(unscaledTime_); }
  static double unscaledTimeAsDouble() { return unscaledTime_; }
  // Seconds since start-up from the clock; unaffected by the time scale and by pauses.
  static float realtimeSinceStartup() { return static_cast<float>(RealtimeAsDouble()); }
  static double RealtimeAsDouble();
  static float timeScale() { return timeScale_; }
  static void SetTimeScale(float scale);  // negative values are taken as 0
  static int64_t frameCount() { return frameCount_; }

  // The clock returns seconds since start-up. Default: a steady clock started at first use.
  static void SetClock(std::function<double()> clock);
  static void ResetClock();

  // Frame step 1.
  static void Advance(float unscaledDelta);
  // Time, scale and frame count back to zero / 1; the clock back to the default.
  static void Reset();

 private:
  static inline double delta_ = 0, unscaledDelta_ = 0, time_ = 0, unscaledTime_ = 0;
  static inline float timeScale_ = 1;
  static inline int64_t frameCount_ = 0;
};

// A clock for tests: starts at `start` seconds and moves only when told to.
class ManualClock {
 public:
  explicit ManualClock(double start = 0) : now_(start) {}
  double now() const { return now_; }
  void Set(double seconds) { now_ = seconds; }
  void Advance(double seconds) { now_ += seconds; }
  // Installs this clock as the engine clock; the clock must outlive its use.
  void Install() {
    Time::SetClock([this] { return now_; });
  }

 private:
  double now_;
};

}  // namespace engine
