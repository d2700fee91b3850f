#pragma once
// The service facade of the game logic.

#include <string>

#include "core/Music.h"

namespace korvo {

class App {
 public:
  // Folder of every module file in the asset package; startup's InitEngine::DLLBytesFolder is
  // this same string.
  static inline std::string DLLBytesFolder = "Assets/HotUpdateResources/Dll/";

  // Registers the supplementary metadata image DLLBytesFolder + dllName + ".dll.bytes"
  // of the default asset package in super-set mode. A missing image or a refused registration is
  // logged and the caller goes on.
  static void LoadMetadataForAOTAssembly(const std::string& dllName);

  // The Music component created last, or null (none yet, or it was destroyed); creates none.
  static korvo::Music* Music() { return korvo::Music::Instance.Get(); }

 private:
  friend struct AppTestAccess;

  // Development aid: writes a fresh random 10 x 10 table, as a brace initialiser, to
  // "Assets/keys.log" under the working directory (replacing an earlier file). Returns false and
  // logs when the file cannot be written.
  static bool buildKey();
  static std::string BuildKeyText();
};

}  // namespace korvo
