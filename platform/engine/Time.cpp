/*
 * Keeps the frame times and the real-time clock of the current context. Advance adds one frame to
 * the scaled and unscaled totals from a delta its caller supplies; it does not read the clock.
 * Real time is read separately, from an installed clock function or else from the steady clock.
 */
#include "platform/engine/Time.h"

#include <chrono>

#include "platform/engine/Context.h"

namespace engine {
namespace detail {

struct TimeState {
  double delta = 0, unscaledDelta = 0, time = 0, unscaledTime = 0;
  float timeScale = 1;
  int64_t frameCount = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::function<double()> clock;
  const ManualClock* manual = nullptr;  // the installed ManualClock, if that is the clock
};

Owned<TimeState> NewTimeState() {
  return MakeOwned(new TimeState);
}

}  // namespace detail

namespace {

detail::TimeState& T() {
  return Context::Current().time();
}

}  // namespace

float Time::deltaTime() {
  return static_cast<float>(T().delta);
}
float Time::unscaledDeltaTime() {
  return static_cast<float>(T().unscaledDelta);
}
double Time::timeAsDouble() {
  return T().time;
}
double Time::unscaledTimeAsDouble() {
  return T().unscaledTime;
}
float Time::timeScale() {
  return T().timeScale;
}
int64_t Time::frameCount() {
  return T().frameCount;
}

// An empty clock function selects the steady clock, counted from when the TimeState was
// constructed.
double Time::RealtimeAsDouble() {
  auto& t = T();
  if (t.clock) return t.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t.start).count();
}

void Time::SetTimeScale(float scale) {
  // The test is written as `scale > 0` so that NaN also ends up as 0.
  T().timeScale = scale > 0 ? scale : 0.0f;
}

void Time::SetClock(std::function<double()> clock) {
  T().clock = std::move(clock);
  T().manual = nullptr;
}

void Time::ResetClock() {
  T().clock = nullptr;
  T().manual = nullptr;
}

// With a time scale of 0.5, a delta of 0.2 adds 0.2 to unscaled time and 0.1 to game time. A
// negative delta counts as 0, but the frame is still counted.
void Time::Advance(float unscaledDelta) {
  auto& t = T();
  double d = unscaledDelta > 0 ? unscaledDelta : 0.0;
  t.unscaledDelta = d;
  t.delta = d * t.timeScale;
  t.unscaledTime += d;
  t.time += t.delta;
  ++t.frameCount;
}

// SetClock clears `manual`, so the pointer must be set after it.
void ManualClock::Install() {
  Time::SetClock([this] { return now_; });
  T().manual = this;
}

// If another clock has since replaced this one, `manual` no longer matches and that clock is left
// alone.
ManualClock::~ManualClock() {
  // A context may outlive the test's clock: fall back to the real clock rather than dangle.
  if (Context* c = Context::CurrentIfAny(); c && c->time().manual == this) {
    c->time().clock = nullptr;
    c->time().manual = nullptr;
  }
}

}  // namespace engine
