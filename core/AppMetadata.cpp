#include <string>

#include "core/App.h"
#include "core/GameLog.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Handles.h"
#include "platform/modules/Metadata.h"

namespace korvo {

void App::LoadMetadataForAOTAssembly(const std::string& dllName) {
  GameLog::Log("LoadMetadataForAOTAssembly:" + dllName);
  const std::string path = DLLBytesFolder + dllName + ".dll.bytes";
  std::shared_ptr<assets::RawFileHandle> handle = assets::AssetSystem::LoadRawFileSync(path);
  std::shared_ptr<const std::vector<uint8_t>> data = handle ? handle->GetRawFileData() : nullptr;
  if (!data) {
    // Every package ships the images; without one the modules may still run, so go on.
    GameLog::Error("DLL not found in: " + path);
    return;
  }
  const modules::MetadataMode mode = modules::MetadataMode::SuperSet;
  const modules::MetadataResult ret = modules::RegisterMetadata(*data, mode);
  GameLog::Log("LoadMetadataForAOTAssembly:" + path + ". mode:" + modules::MetadataModeName(mode) +
               " ret:" + modules::MetadataResultName(ret));
}

}  // namespace korvo
