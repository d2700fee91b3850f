#include "platform/engine/SystemInfo.h"

#include <fstream>
#include <random>

namespace engine {

namespace {

std::optional<std::string>& Override() {
  static std::optional<std::string> id;
  return id;
}

std::string ReadMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string line;
    if (in && std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
      }
      if (!line.empty()) return line;
    }
  }
  std::random_device device;
  std::string id;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) id.push_back(kHex[device() % 16]);
  return id;
}

}  // namespace

std::string SystemInfo::deviceUniqueIdentifier() {
  if (Override()) return *Override();
  static const std::string machineId = ReadMachineId();
  return machineId;
}

void SystemInfo::SetDeviceUniqueIdentifier(std::optional<std::string> id) {
  Override() = std::move(id);
}

}  // namespace engine
