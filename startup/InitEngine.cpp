#include "startup/InitEngine.h"

#include <array>
#include <memory>
#include <vector>

#include "core/App.h"
#include "core/BoxKorvoDll.h"
#include "core/Exceptions.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Handles.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/Time.h"
#include "platform/modules/Module.h"

namespace korvo {

namespace {

constexpr std::array<const char*, 3> kMetadataImages = {"mscorlib", "System", "System.Core"};
constexpr std::array<const char*, 2> kLogicModules = {"FightCore", "HotUpdateScripts"};

}  // namespace

engine::Routine InitEngine::LoadHotLogic() {
  for (const char* name : kMetadataImages) {
    App::LoadMetadataForAOTAssembly(name);
    co_await engine::NextFrame{};
  }

  for (const char* name : kLogicModules) {
    const std::string location = DLLBytesFolder + name + ".dll.bytes";
    // Given back on every way out, the error path included.
    std::shared_ptr<assets::RawFileHandle> handle = assets::AssetSystem::LoadRawFileSync(location);
    std::shared_ptr<const std::vector<uint8_t>> data = handle ? handle->GetRawFileData() : nullptr;
    if (!data) throw FileNotFound("DLL not found in: " + location);

    // Unscramble a copy: the package's entry keeps the bytes as packed for any later load.
    std::vector<uint8_t> bytes(*data);
    BoxKorvoDll::EncryptDll(bytes);
    const modules::Module& module = modules::LoadModule(bytes);
    engine::Console::Log(engine::FormatDefault(engine::Time::time()) +
                         "Load HotUpdate Assembly:" + name + " " + module.FullName());
    handle.reset();  // not held across the frame's wait
    co_await engine::NextFrame{};
  }
}

}  // namespace korvo
