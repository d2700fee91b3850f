// A localization table file: Localization reads it from a package "Main" over a content folder
// made per input, and takes it or refuses it with a logged line, never more.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/GameResource.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "ui/Localization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path content =
      fs::temp_directory_path() / ("korvo-fuzz-localization-" + std::to_string(::getpid()));
  const fs::path file =
      content / std::string(korvo::GameResource::kResRoot) / "TextAsset/Json/Table.json";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    engine::Context context;  // a fresh engine per input
    engine::Console::SetStderrEnabled(false);
    assets::AssetSystem::Initialize();
    assets::Package* package = assets::AssetSystem::CreatePackage("Main");
    auto init = package->InitializeAsync(assets::EditorSimulateParameters{content});
    init->WaitForAsyncComplete();
    if (init->Status() != assets::OperationStatus::Succeed) std::abort();
    assets::AssetSystem::SetDefaultPackage(package);
    (void)korvo::Localization::LoadJson("Json/Table.json");
  }
  fs::remove_all(content);
  return 0;
}
