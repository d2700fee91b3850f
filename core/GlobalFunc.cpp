#include "core/GlobalFunc.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <exception>

#include "core/App.h"
#include "core/GameLog.h"
#include "core/GlobalTable.h"
#include "core/LocalDataMgr.h"
#include "platform/android/Bridge.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Time.h"

namespace korvo {
namespace {

// Keys in the settings store, so the spelling must stay: under another key, values stored earlier
// would no longer be found.
constexpr const char* kDamgeKey = "_set_damge";
constexpr const char* kHeadKey = "_set_head";

std::string HexText(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

// What GlobalFunc refers to in one run: the objects of the context that set them.
struct GlobalFuncSlot {
  android::JavaObject activity;
  DebugLogViewer* logViewer = nullptr;
};

GlobalFuncSlot& Objects() {
  return engine::Context::Current().Slot<GlobalFuncSlot>();
}

// GetDeviceID calls this from its handlers, where an exception from building the text or logging
// would end the process.
void LogDeviceIdError(const char* what) noexcept {
  try {
    GameLog::Error(std::string("GetDeviceID error:") + what);
  } catch (...) {  // the id matters more than its log line
  }
}

}  // namespace

android::JavaObject& GlobalFunc::JAVA_OBJECT() {
  return Objects().activity;
}

void GlobalFunc::SetLogViewer(DebugLogViewer* viewer) {
  Objects().logViewer = viewer;
}

DebugLogViewer* GlobalFunc::GetLogViewer() {
  return Objects().logViewer;
}

void GlobalFunc::init() {
  const json::Node hpShowTime = GlobalTable::Instance().GetGlobalConfig("fHPShowTime");
  if (!hpShowTime.IsNull()) UNIT_HP_SHOW_TIME = hpShowTime.AsFloat(UNIT_HP_SHOW_TIME);
  loadDate();
  if (engine::Application::platform() == engine::Platform::Android) {
    try {
      JAVA_OBJECT() = android::Bridge::Current().CurrentActivity();
    } catch (const std::exception& e) {
      GameLog::Error(std::string("GlobalFunc.init: no Android activity: ") + e.what());
    }
  }
}

void GlobalFunc::PauseGame(bool bPause, bool notSound) {
  // A second pause would otherwise save the scale 0 set by the first, and resuming would leave the
  // game stopped.
  if (bPause == IS_PAUSE_GAME) return;
  engine::Console::Log(std::string("PauseGame:") + (bPause ? "True" : "False"));
  IS_PAUSE_GAME = bPause;
  if (bPause) {
    // -1 is an exact marker, so == works on the float. Not held, an engine scale of 1.5 is saved,
    // set to 0 and later restored. Held at 2, LAST_TIME_SCALE itself goes 2, 0, 2 and the engine's
    // scale is left alone.
    if (LAST_TIME_SCALE == -1.0f) {
      pauseTimeScale = engine::Time::timeScale();
      engine::Time::SetTimeScale(0);
    } else {
      pauseTimeScale = LAST_TIME_SCALE;
      LAST_TIME_SCALE = 0;
    }
    if (!notSound) SetFightSoundSpeed(0);
    return;
  }
  // The sound speed returns to 1, not to an earlier speed. Pass the same notSound to the pause and
  // the resume: a resume with notSound leaves paused sounds at 0.
  if (!notSound) SetFightSoundSpeed(1);
  if (LAST_TIME_SCALE == -1.0f) {
    engine::Time::SetTimeScale(pauseTimeScale);
  } else {
    LAST_TIME_SCALE = pauseTimeScale;
  }
}

void GlobalFunc::SetFightSoundSpeed(float speed) {
  if (Music* music = App::Music()) music->SetSoundSpeed(speed);
}

void GlobalFunc::loadDate() {
  SHOW_DAMGE_SKIP_WORD = LocalDataMgr::GetBool(kDamgeKey, true);
  SHOW_FIGHT_CHAR_HEAD = LocalDataMgr::GetBool(kHeadKey, true);
}

void GlobalFunc::saveData() {
  LocalDataMgr::SetBool(kDamgeKey, SHOW_DAMGE_SKIP_WORD);
  LocalDataMgr::SetBool(kHeadKey, SHOW_FIGHT_CHAR_HEAD);
}

// Deleting comes first; the other way round, the two options just written would be lost. saveData
// writes the flags in memory, so their current values survive.
void GlobalFunc::clearData() {
  LocalDataMgr::DeleteAll();
  saveData();
}

std::vector<NetworkInterfaceInfo> GlobalFunc::ListNetworkInterfaces() {
  std::vector<NetworkInterfaceInfo> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // getifaddrs gives an entry per interface and address, and an entry may have no address.
    // AF_PACKET entries carry the hardware address, which makes the cast to sockaddr_ll below
    // valid.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET) continue;
    NetworkInterfaceInfo info;
    info.description = it->ifa_name != nullptr ? it->ifa_name : "";
    // The loopback device has no hardware address (its all-zero one is a placeholder).
    if ((it->ifa_flags & IFF_LOOPBACK) == 0) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
      // Capped so that a reported length above the array's 8 bytes cannot read past it.
      size_t len = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
      info.physicalAddress = HexText(ll->sll_addr, len);
    }
    out.push_back(std::move(info));
  }
  freeifaddrs(list);
  return out;
}

// Takes the first non-empty address, but stops at "en0" even if that one is empty. lo "" then eth0
// "0AB1" gives "0AB1"; lo "" then en0 "" gives "" whatever follows.
std::string GlobalFunc::PickMacAddress(const std::vector<NetworkInterfaceInfo>& interfaces) {
  std::string last;
  for (const auto& info : interfaces) {
    last = info.physicalAddress;
    if (info.description == "en0" || !last.empty()) return last;
  }
  return last;
}

std::string GlobalFunc::GetMacAddress() {
  return PickMacAddress(ListNetworkInterfaces());
}

std::string GlobalFunc::GetDeviceID() noexcept {
  try {
    switch (engine::Application::platform()) {
      case engine::Platform::WindowsPlayer:
      case engine::Platform::WindowsEditor: {
        std::string mac = GetMacAddress();
        return mac.empty() ? "WIN_NOT_MAC" : mac;
      }
      case engine::Platform::Android: {
        if (!JAVA_OBJECT()) return "ANDROID_NONE";
        // A null answer has no text form here; it reads as "".
        return android::AsOptionalString(
                   android::Bridge::Current().Call(JAVA_OBJECT(), "GetPhoneUUID"))
            .value_or(std::string());
      }
      default:
        return "NONE";
    }
  } catch (const std::exception& e) {
    LogDeviceIdError(e.what());
  } catch (...) {
    LogDeviceIdError("unknown exception");
  }
  return "NONE";
}

void GlobalFunc::SetGameQuality(bool bHigh) {
  int before = engine::Application::GetQualityLevel();
  int level = bHigh ? 2 : 0;
  GameLog::Log("change korvo Quality:" + std::to_string(before) + "=>" + std::to_string(level));
  engine::Application::SetQualityLevel(level);
}

void GlobalFunc::SetShowDebugUI(bool b) {
  if (DebugLogViewer* viewer = GetLogViewer()) viewer->SetActive(b);
}

void GlobalFunc::OpenDebugUI(bool b) {
  SetShowDebugUI(b);
  if (!b) return;
  if (DebugLogViewer* viewer = GetLogViewer()) viewer->ShowWindow();
}

int32_t GlobalFunc::GetKeyboardHeight() {
  if (!JAVA_OBJECT()) return 0;
  // A failed query must not take the game logic down with it: log it and report no keyboard.
  try {
    auto& bridge = android::Bridge::Current();
    android::JavaObject player = android::AsObject(bridge.Get(JAVA_OBJECT(), kPlayerField));
    if (!player) return 0;
    android::JavaObject view = android::AsObject(bridge.Call(player, "getView"));
    android::JavaObject dialog = android::AsObject(bridge.Get(player, "mSoftInputDialog"));
    if (!view || !dialog) return 0;
    android::JavaObject window = android::AsObject(bridge.Call(dialog, "getWindow"));
    android::JavaObject decorView =
        window ? android::AsObject(bridge.Call(window, "getDecorView")) : android::JavaObject();
    int32_t decorHeight = decorView ? android::AsInt32(bridge.Call(decorView, "getHeight")) : 0;
    // The rectangle is released when `rect` goes out of scope, whichever way this ends.
    android::JavaObject rect = bridge.New("android.graphics.Rect");
    bridge.Call(view, "getWindowVisibleDisplayFrame", {rect});
    int32_t visibleHeight = android::AsInt32(bridge.Call(rect, "height"));
    int64_t height =
        int64_t{decorHeight} + engine::Application::displaySystemHeight() - int64_t{visibleHeight};
    return static_cast<int32_t>(height);
  } catch (const std::exception& e) {
    GameLog::Error(std::string("GetKeyboardHeight error:") + e.what());
    return 0;
  }
}

void GlobalFunc::StartShock(int32_t value) {
  if (!JAVA_OBJECT()) return;
  android::Bridge::Current().Call(JAVA_OBJECT(), "StartShock",
                                  {std::vector<int64_t>{1, int64_t{value}}, int32_t{-1}});
}

void GlobalFunc::ResetStatics() {
  DEBUG = false;
  IsEditor = false;
  FPS = 60;
  AppVersion = "0.0.0";
  ResVersion = "-1";
  IS_PAUSE_GAME = false;
  IS_FIGHT_STATE = false;
  IsFightReplayer = false;
  GameSceneName = "map2d01";
  Test_Level_ID = 0;
  CUR_SELECT_LEVEL_ID = 1;
  WORLD_BOSS_LEVEL = 0;
  UNIT_HP_SHOW_TIME = 1.0f;
  LAST_TIME_SCALE = -1.0f;
  SHOW_DAMGE_SKIP_WORD = true;
  SHOW_FIGHT_CHAR_HEAD = true;
  pauseTimeScale = 0.0f;
}

}  // namespace korvo
