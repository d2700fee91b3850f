/*
 * Forwards built-in file queries to StreamingAssetsHelper, whose Init runs in the constructor and
 * therefore before any query on this object.
 */
#include "startup/GameQueryServices.h"

#include "startup/StreamingAssetsHelper.h"

namespace korvo {

GameQueryServices::GameQueryServices() {
  StreamingAssetsHelper::Init();
}

bool GameQueryServices::QueryStreamingAssets(const std::string& packageName,
                                             const std::string& fileName) {
  return StreamingAssetsHelper::FileExists(packageName, fileName);
}

}  // namespace korvo
