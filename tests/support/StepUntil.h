#pragma once
// Runs engine frames of 1/60 s until `done` holds or `wallLimit` of real time has passed (false
// then). With a clock, each frame also moves that clock by the frame's length. Between frames the
// thread pauses a millisecond: the loopback servers these tests talk to run on their own threads,
// and the pause hands them the core instead of spinning through thousands of frames.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace korvo::test {

inline bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds wallLimit,
                      engine::ManualClock* clock = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + wallLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (clock) clock->Advance(1.0 / 60);
    engine::Engine::Step(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace korvo::test
