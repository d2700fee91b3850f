#pragma once
// Facts about the device the program runs on.

#include <optional>
#include <string>

namespace engine {

class SystemInfo {
 public:
  // A stable identifier of this device: the machine id of the system, else an id made once per
  // run. Tests may override it.
  static std::string deviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::optional<std::string> id);
};

}  // namespace engine
