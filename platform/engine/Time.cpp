#include "platform/engine/Time.h"

#include <chrono>

namespace engine {
namespace {

double DefaultClock() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::function<double()>& Clock() {
  static std::function<double()> clock;
  return clock;
}

}  // namespace

double Time::RealtimeAsDouble() {
  auto& c = Clock();
  return c ? c() : DefaultClock();
}

void Time::SetTimeScale(float scale) {
  timeScale_ = scale > 0 ? scale : 0.0f;
}

void Time::SetClock(std::function<double()> clock) {
  Clock() = std::move(clock);
}

void Time::ResetClock() {
  Clock() = nullptr;
}

void Time::Advance(float unscaledDelta) {
  double d = unscaledDelta > 0 ? unscaledDelta : 0.0;
  unscaledDelta_ = d;
  delta_ = d * timeScale_;
  unscaledTime_ += d;
  time_ += delta_;
  ++frameCount_;
}

void Time::Reset() {
  delta_ = unscaledDelta_ = time_ = unscaledTime_ = 0;
  timeScale_ = 1;
  frameCount_ = 0;
  ResetClock();
}

}  // namespace engine
