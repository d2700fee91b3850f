#include "core/FPSCounter.h"

#include <string>

#include "core/GlobalFunc.h"
#include "platform/engine/Format.h"
#include "platform/engine/Time.h"

namespace korvo {

void FPSCounter::OnFirstEnable() {
  timeleft = updateInterval;
  lastSample = engine::Time::realtimeSinceStartup();
  style = engine::GuiStyle{engine::Color::white(), 40, false};
}

void FPSCounter::OnFrame() {
  const float now = engine::Time::realtimeSinceStartup();
  const float dt = now - lastSample;
  // A frame that took no measurable real time (the clock read twice within one tick) has no
  // rate; counting it would add an infinite one. A clock that went back restarts the sample.
  if (!(dt > 0)) {
    lastSample = now;
    return;
  }
  frames += 1;
  lastSample = now;
  timeleft -= dt;
  accum += 1.0f / dt;
  if (timeleft <= 0) {
    fps = accum / frames;
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
  }
}

std::string FPSCounter::Text() const {
  return "FPS:" + engine::FormatFixed(fps, 0);
}

void FPSCounter::OnGui() {
  if (!GlobalFunc::DEBUG) return;
  engine::ImmediateGui::Label(engine::Rect(0, 400, 200, 400), Text(), style);
}

}  // namespace korvo
