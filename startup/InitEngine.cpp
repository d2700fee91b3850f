#include "startup/InitEngine.h"

#include <array>
#include <memory>
#include <vector>

#include "core/App.h"
#include "core/BoxKorvoDll.h"
#include "core/Exceptions.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/Time.h"
#include "platform/modules/Module.h"

namespace korvo {

namespace {

constexpr std::array<const char*, 3> kMetadataImages = {"mscorlib", "System", "System.Core"};
constexpr std::array<const char*, 2> kLogicModules = {"FightCore", "HotUpdateScripts"};

// Releases the raw-file handle on every way out, the error path included.
class HandleRelease {
 public:
  explicit HandleRelease(std::shared_ptr<assets::RawFileHandle> handle)
      : handle_(std::move(handle)) {}
  ~HandleRelease() { Release(); }
  HandleRelease(const HandleRelease&) = delete;
  HandleRelease& operator=(const HandleRelease&) = delete;
  void Release() {
    if (handle_) handle_->Release();
    handle_.reset();
  }

 private:
  std::shared_ptr<assets::RawFileHandle> handle_;
};

}  // namespace

engine::Routine InitEngine::LoadHotLogic() {
  for (const char* name : kMetadataImages) {
    App::LoadMetadataForAOTAssembly(name);
    co_await engine::NextFrame{};
  }

  for (const char* name : kLogicModules) {
    const std::string location = DLLBytesFolder + name + ".dll.bytes";
    std::shared_ptr<assets::RawFileHandle> handle = assets::AssetSystem::LoadRawFileSync(location);
    HandleRelease release(handle);
    std::shared_ptr<const std::vector<uint8_t>> data = handle ? handle->GetRawFileData() : nullptr;
    if (!data) throw FileNotFound("DLL not found in: " + location);

    // Unscramble a copy: the package's entry keeps the bytes as packed for any later load.
    std::vector<uint8_t> bytes(*data);
    BoxKorvoDll::EncryptDll(bytes);
    const modules::Module& module = modules::LoadModule(bytes);
    engine::Console::Log(engine::FormatDefault(engine::Time::time()) +
                         "Load HotUpdate Assembly:" + name + " " + module.FullName());
    release.Release();
    co_await engine::NextFrame{};
  }
}

}  // namespace korvo
