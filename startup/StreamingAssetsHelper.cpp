/*
 * Fills a mutex-guarded set of file names from the manifest on first use and answers lookups from
 * it; the shutdown reset empties the set, so the next call loads it again.
 */
#include "startup/StreamingAssetsHelper.h"

#include "startup/BuildinFileManifest.h"

namespace korvo {

void StreamingAssetsHelper::Init() {
  std::lock_guard lock(_mutex);
  InitLocked();
}

// Expects _mutex to be held; both callers take it first.
void StreamingAssetsHelper::InitLocked() {
  if (_isInit) return;
  _isInit = true;
  if (auto manifest = BuildinFileManifest::LoadResource()) {
    _cacheData.insert(manifest->BuildinFiles.begin(), manifest->BuildinFiles.end());
  }
}

bool StreamingAssetsHelper::FileExists(const std::string& /*packageName*/,
                                       const std::string& fileName) {
  std::lock_guard lock(_mutex);
  InitLocked();
  return _cacheData.count(fileName) != 0;
}

void StreamingAssetsHelper::ResetStatics() {
  std::lock_guard lock(_mutex);
  _isInit = false;
  _cacheData.clear();
}

}  // namespace korvo
