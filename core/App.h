#pragma once
// The service facade of the game logic.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Music.h"
#include "core/SpawnPoolManager.h"
#include "platform/engine/Context.h"
#include "platform/net/WebSocket.h"

namespace korvo {

class EventManager;
class GlobalTable;
class RandomUtils;

// The services behind the properties are created on first use, one set per engine context;
// so is the facade's own run state (whether Init ran, the close-UI handler). Its plain flag
// goes back to its first value when a context ends.
class App {
 public:
  // The spawn-pool manager, created on first use.
  static class SpawnPoolManager& SpawnPoolManager() { return korvo::SpawnPoolManager::Instance(); }
  static korvo::EventManager& EventManager();
  static korvo::GlobalTable& GlobalTable();
  static korvo::RandomUtils& RandomUtils();

  // The one-time start of the services: loads the configuration tables, seeds the random
  // generator, starts the global flags and keeps the screen on. True when this call did it;
  // false once it is done, and for a call made while it runs. Callbacks waiting for the tables
  // run after the last step, so they see the facade started.
  static bool Init();
  // Runs `callback` once the tables are loaded (and Init has finished, when Init loads them):
  // now, or later in the order registered.
  static void checkInit(std::function<void()> callback);

  // Kept for the game logic; the facade does not call or read them. The handler is the current
  // context's.
  static std::function<void(bool)>& CheckCloseUI();
  static inline bool CurCheckCloseUI = false;

  // Folder of every module file in the asset package; startup's InitEngine::DLLBytesFolder is
  // this same string.
  static constexpr const char* kDefaultDLLBytesFolder = "Assets/HotUpdateResources/Dll/";
  static inline std::string DLLBytesFolder = kDefaultDLLBytesFolder;  // back to it per context

  // Registers the supplementary metadata image DLLBytesFolder + dllName + ".dll.bytes"
  // of the default asset package in super-set mode. A missing image or a refused registration is
  // logged and the caller goes on.
  static void LoadMetadataForAOTAssembly(const std::string& dllName);

  // The Music component created last, or null (none yet, or it was destroyed); creates none.
  static korvo::Music* Music() { return korvo::Music::Instance().Get(); }
  // Sends `data` as one binary message on `ws`. With `bencrypt` the bytes are first scrambled
  // with the network table (BoxKorvoDll::EncryptNet) in place: the caller's array holds the
  // scrambled form afterwards, and callers rely on that (scrambling it once more restores it).
  // A connection that is not open sends nothing and logs an error.
  static void SendMsgToWebSocket(net::WebSocket& ws, std::vector<uint8_t>& data, bool bencrypt);

 private:
  friend struct AppTestAccess;

  static void ResetStatics();
  static inline const bool resetRegistered_ = engine::ShutdownHooks::Register(&ResetStatics);

  // Development aid: writes a fresh random 10 x 10 table, as a brace initialiser, to
  // "Assets/keys.log" under the working directory (replacing an earlier file). Returns false and
  // logs when the file cannot be written.
  static bool buildKey();
  static std::string BuildKeyText();
};

}  // namespace korvo
