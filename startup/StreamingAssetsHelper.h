#pragma once
// Answers whether a package file is built into the app, from the BuildinFileManifest resource.
// The list is read once, on the main thread (`Init`, which the query services call when they
// are created); queries may come from any thread afterwards, and the lock keeps them from
// seeing a list that a context shutdown is clearing.

#include <mutex>
#include <set>
#include <string>

#include "platform/engine/Context.h"

namespace korvo {

class StreamingAssetsHelper {
 public:
  // Reads the list once per engine context (a missing resource leaves it empty, not retried).
  static void Init();
  // Whether `fileName` is in the built-in list (exact, case-sensitive); the package is ignored.
  static bool FileExists(const std::string& packageName, const std::string& fileName);

  // The list is read again in the next engine context.

 private:
  static void InitLocked();
  static void ResetStatics();

  static inline std::mutex _mutex;
  static inline bool _isInit = false;
  static inline std::set<std::string> _cacheData;
  static inline const bool resetRegistered_ = engine::ShutdownHooks::Register(&ResetStatics);
};

}  // namespace korvo
