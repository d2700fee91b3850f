#pragma once
// Debug frame-rate display: averages the per-frame rate over `updateInterval` seconds of real
// time and shows it as a label while GlobalFunc::DEBUG is on.

#include "platform/engine/Component.h"
#include "platform/engine/ImmediateGui.h"

namespace korvo {

class FPSCounter : public engine::Component {
 public:
  float updateInterval = 1.0f;  // seconds
  float accum = 0;              // sum of per-frame rates in the interval
  float frames = 0;             // frames in the interval
  float timeleft = 0;           // seconds left in the interval
  float fps = 15.0f;            // shown value
  float lastSample = 0;         // real time of the previous frame
  engine::GuiStyle style;

  // The label's text for the current value ("FPS:" and the rate rounded to a whole number).
  std::string Text() const;

 protected:
  void OnFirstEnable() override;
  void OnFrame() override;
  void OnGui() override;
};

}  // namespace korvo
