/*
 * Answers questions about the device from state held by the current context: the identifier
 * override, the vibration record and the screen size. Each context therefore has its own values.
 * The machine id is the exception, being read once and shared by the whole process.
 */
#include "platform/engine/SystemInfo.h"

#include <fstream>
#include <random>
#include <utility>

#include "platform/engine/Context.h"

namespace engine {
namespace detail {

struct DeviceState {
  std::optional<std::string> idOverride;
  int64_t vibrations = 0;
  std::vector<int64_t> lastVibration;
  int screenWidth = 1080;
  int screenHeight = 1920;
};

Owned<DeviceState> NewDeviceState() {
  return MakeOwned(new DeviceState);
}

}  // namespace detail

namespace {

std::optional<std::string>& Override() {
  return Context::Current().device().idOverride;
}

// Takes the first file whose first line is not blank after trimming the end. If neither gives one,
// 32 random hex digits are used, so that id differs from run to run.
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

// The override is checked on each call, ahead of the cached id, so it can be set or removed at any
// time.
std::string SystemInfo::deviceUniqueIdentifier() {
  if (Override()) return *Override();
  // Process-wide: the machine does not change while the program runs.
  static const std::string machineId = ReadMachineId();
  return machineId;
}

// Passing std::nullopt removes the override and brings the machine id back.
void SystemInfo::SetDeviceUniqueIdentifier(std::optional<std::string> id) {
  Override() = std::move(id);
}

void SystemInfo::Vibrate() {
  Vibrate({kShortVibrationMs});
}

void SystemInfo::Vibrate(std::vector<int64_t> patternMs) {
  detail::DeviceState& d = Context::Current().device();
  ++d.vibrations;
  d.lastVibration = std::move(patternMs);
}

int64_t SystemInfo::vibrationCount() {
  return Context::Current().device().vibrations;
}

std::vector<int64_t> SystemInfo::lastVibrationPattern() {
  return Context::Current().device().lastVibration;
}

int Screen::width() {
  return Context::Current().device().screenWidth;
}
int Screen::height() {
  return Context::Current().device().screenHeight;
}
// Each side is clamped on its own: 0 x 500 becomes 1 x 500, so dividing by a side cannot divide by
// zero.
void Screen::SetSize(int width, int height) {
  detail::DeviceState& d = Context::Current().device();
  d.screenWidth = width < 1 ? 1 : width;
  d.screenHeight = height < 1 ? 1 : height;
}

}  // namespace engine
