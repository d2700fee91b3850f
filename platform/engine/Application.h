#pragma once
// Facts about and controls of the running application: version, folders, platform kind, network
// reachability, quitting, opening URLs, frame rate, sleep time-out and graphics quality.
// Main thread; every value is settable so tests can run any platform's branches.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Platform {
  LinuxPlayer,
  LinuxEditor,
  WindowsPlayer,
  WindowsEditor,
  OSXPlayer,
  OSXEditor,
  Android,
  IPhone,
  WebPlayer,
};

const char* PlatformName(Platform platform);

enum class NetworkReachability {
  NotReachable,
  ViaCarrierDataNetwork,
  ViaLocalAreaNetwork,
};

// Sleep time-out values with a special meaning; any other value is seconds.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

enum class ScreenOrientation {
  Portrait = 1,
  PortraitUpsideDown,
  LandscapeLeft,
  LandscapeRight,
  AutoRotation
};

class Application {
 public:
  // Starts a program with its arguments (argv[0] is the program, looked up in PATH); no shell.
  // Returns false when it could not be started.
  using Spawner = std::function<bool(const std::vector<std::string>& argv)>;

  static const std::string& version();
  static void SetVersion(std::string version);

  // Folder for data that persists across runs; created on first use. Defaults to
  // $XDG_DATA_HOME/korvo, else ~/.local/share/korvo.
  static const std::filesystem::path& persistentDataPath();
  static void SetPersistentDataPath(std::filesystem::path path);

  // Read-only folder shipped with the app (built-in files, built-in resources). Defaults to the
  // folder of the running executable.
  static const std::filesystem::path& streamingAssetsPath();
  static void SetStreamingAssetsPath(std::filesystem::path path);

  static Platform platform();
  static void SetPlatform(Platform platform);
  static bool isMobilePlatform();
  static bool isEditor();

  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability reachability);

  // Asks the frame loop to stop after the current frame.
  static void Quit();
  static bool IsQuitting();

  // Opens `url` with the desktop's opener ("xdg-open url"). Logs and does nothing when the URL is
  // empty, not a single line, or the opener cannot be started.
  static void OpenURL(std::string_view url);
  // Replaces the process starter (tests); an empty function restores the default.
  static void SetSpawner(Spawner spawner);

  static int sleepTimeout();  // seconds, or a SleepTimeout constant
  static void SetSleepTimeout(int value);

  static int targetFrameRate();  // frames per second; <= 0 means as fast as possible
  static void SetTargetFrameRate(int fps);

  static int GetQualityLevel();
  static void SetQualityLevel(int level);

  // Height of the main display in physical pixels (0 when there is no display).
  static int displaySystemHeight();
  static void SetDisplaySystemHeight(int pixels);

  // The screen orientation the app asks for (Portrait until changed).
  static ScreenOrientation screenOrientation();
  static void SetScreenOrientation(ScreenOrientation orientation);
};

}  // namespace engine
