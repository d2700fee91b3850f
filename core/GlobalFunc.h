#pragma once
// Run-time flags shared by the services, the boot flow and the game logic, and the small device
// functions that need the platform (device id, graphics quality, log viewer, soft-keyboard
// height, vibration). Main thread only. The flags go back to their first values when an engine
// context ends; the activity and the log viewer are kept in the context's slot.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/android/JavaObject.h"
#include "platform/engine/Context.h"

namespace korvo {

// The in-game log viewer, provided by whatever hosts one; GlobalFunc only switches it.
class DebugLogViewer {
 public:
  virtual ~DebugLogViewer() = default;
  // Activates or deactivates the viewer's scene object.
  virtual void SetActive(bool active) = 0;
  virtual void ShowWindow() = 0;
};

// One network interface as the platform lists it.
struct NetworkInterfaceInfo {
  std::string description;      // the interface name on Linux ("eth0", "en0", ...)
  std::string physicalAddress;  // hardware address as upper-case hex, no separators; may be ""
};

class GlobalFunc {
 public:
  static inline bool DEBUG = false;
  static inline bool IsEditor = false;
  static inline int32_t FPS = 60;
  static inline std::string AppVersion = "0.0.0";
  static inline std::string ResVersion = "-1";
  static inline bool IS_PAUSE_GAME = false;
  static inline bool IS_FIGHT_STATE = false;
  static inline bool IsFightReplayer = false;
  static inline std::string GameSceneName = "map2d01";
  static inline int32_t Test_Level_ID = 0;
  static inline int32_t CUR_SELECT_LEVEL_ID = 1;
  static inline int32_t WORLD_BOSS_LEVEL = 0;
  static inline float UNIT_HP_SHOW_TIME = 1.0f;
  static inline float LAST_TIME_SCALE = -1.0f;  // -1: no time scale held
  static inline bool SHOW_DAMGE_SKIP_WORD = true;
  static inline bool SHOW_FIGHT_CHAR_HEAD = true;
  // The app's Android activity in the current context; null until set up on Android.
  static android::JavaObject& JAVA_OBJECT();

  // One-time start-up once the configuration tables are loaded (App::Init): the health-display
  // time from row "fHPShowTime" of the "Global" table (the default stays when the row is
  // missing), the display options, and on Android the app's activity.
  static void init();
  // Pauses (bPause) or resumes game time and, unless notSound, the fight sounds. A pause while
  // paused and a resume while not paused do nothing, so a resume always restores the time scale
  // of the pause. With LAST_TIME_SCALE held (not -1) the held scale is paused instead of the
  // engine's.
  static void PauseGame(bool bPause, bool notSound);

  // The two display options from / to the settings store ("_set_damge", "_set_head").
  static void loadDate();
  static void saveData();
  // Deletes every stored setting, then stores the two display options again.
  static void clearData();

  static std::string GetMacAddress();
  // The device id by platform. Never throws: whatever the platform or the bridge raises is
  // logged ("GetDeviceID error:...") and gives "NONE"; a null id from the activity is "".
  static std::string GetDeviceID() noexcept;

  // Quality level 2 when `bHigh`, else 0, logging the change.
  static void SetGameQuality(bool bHigh);

  static void SetShowDebugUI(bool b);
  static void OpenDebugUI(bool b);
  // The viewer switched by SetShowDebugUI / OpenDebugUI in the current context; null when there
  // is none. Not owned.
  static void SetLogViewer(DebugLogViewer* viewer);
  static DebugLogViewer* GetLogViewer();

  // Soft-keyboard height in pixels on Android; 0 elsewhere or when it cannot be measured.
  static int32_t GetKeyboardHeight();
  // Vibrates for `value` milliseconds through the activity; nothing without one.
  static void StartShock(int32_t value);

  // This machine's interfaces in the order the platform lists them, and the address choice
  // GetMacAddress makes from such a list.
  static std::vector<NetworkInterfaceInfo> ListNetworkInterfaces();
  static std::string PickMacAddress(const std::vector<NetworkInterfaceInfo>& interfaces);

  // The activity's field holding the engine's player object.
  static constexpr const char* kPlayerField = "mPlayer";

 private:
  static inline float pauseTimeScale = 0.0f;

  static void ResetStatics();
  // The fight sounds' speed through the music player; nothing while there is no player.
  static void SetFightSoundSpeed(float speed);
  static inline const bool resetRegistered_ = engine::ShutdownHooks::Register(&ResetStatics);
};

}  // namespace korvo
