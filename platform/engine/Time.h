#pragma once
// Frame time. Game time advances by each frame's delta times the time scale; unscaled time by
// the raw delta; real time comes from a clock that tests can replace.

#include <cstdint>
#include <functional>

namespace engine {

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time() { return static_cast<float>(timeAsDouble()); }
  static double timeAsDouble();
  static float unscaledTime() { return static_cast<float>(unscaledTimeAsDouble()); }
  static double unscaledTimeAsDouble();
  // Seconds since start-up from the clock; unaffected by the time scale and by pauses.
  static float realtimeSinceStartup() { return static_cast<float>(RealtimeAsDouble()); }
  static double RealtimeAsDouble();
  static float timeScale();
  static void SetTimeScale(float scale);  // negative values are taken as 0
  static int64_t frameCount();

  // The clock returns seconds since start-up. Default: a steady clock started with the context.
  static void SetClock(std::function<double()> clock);
  static void ResetClock();

  // Frame step 1.
  static void Advance(float unscaledDelta);
};

// A clock for tests: starts at `start` seconds and moves only when told to. Uninstalls itself
// when it goes first.
class ManualClock {
 public:
  explicit ManualClock(double start = 0) : now_(start) {}
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  double now() const { return now_; }
  void Set(double seconds) { now_ = seconds; }
  void Advance(double seconds) { now_ += seconds; }
  // Installs this clock as the engine clock; the clock must outlive its use.
  void Install();

 private:
  double now_;
};

}  // namespace engine
