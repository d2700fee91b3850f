#pragma once
// Facts about the device the program runs on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class SystemInfo {
 public:
  // A stable identifier of this device: the machine id of the system, else an id made once per
  // run. Tests may override it.
  static std::string deviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::optional<std::string> id);

  // Device vibration. There is no motor here: each request is counted and the last pattern
  // kept (milliseconds, alternating on and off, starting with on), for whoever checks.
  static constexpr int64_t kShortVibrationMs = 400;
  static void Vibrate();  // one short pulse
  static void Vibrate(std::vector<int64_t> patternMs);
  static int64_t vibrationCount();
  static std::vector<int64_t> lastVibrationPattern();
};

// The screen of the current context, in pixels: what the renderer draws into, or what a
// program or test sets before anything draws. A phone-like 1080 x 1920 until then.
class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int width, int height);  // sizes below 1 become 1
};

}  // namespace engine
