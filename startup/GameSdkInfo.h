#pragma once
// Device and SDK ids of this installation, as the SDK facade knows them.

#include <string>

namespace korvo {

class GameSdkInfo {
 public:
  bool IsAdult = false;
  std::string DeviceID;  // set when the facade is created
  std::string InstallID;
  std::string KaID;
  std::string UserUniqueID;
};

}  // namespace korvo
