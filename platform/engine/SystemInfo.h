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

}  // namespace engine
