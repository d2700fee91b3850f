#pragma once
// The sample asset package (content/package) as package "Main" in editor simulation, for HUD
// tests that load the real atlas file, atlas textures and settings template.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/Package.h"
#include "platform/engine/Console.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {

inline const std::filesystem::path kSamplePackage =
    std::filesystem::path(KORVO_SOURCE_DIR) / "content/package";

// Opens `root` as the default package "Main" of the current context.
inline void OpenPackage(const std::filesystem::path& root) {
  assets::AssetSystem::Initialize();
  assets::Package* package = assets::AssetSystem::CreatePackage("Main");
  auto init = package->InitializeAsync(assets::EditorSimulateParameters{root});
  init->WaitForAsyncComplete();
  ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
  assets::AssetSystem::SetDefaultPackage(package);
}

class SamplePackageTest : public EngineTest {
 protected:
  void SetUp() override { OpenPackage(kSamplePackage); }
};

}  // namespace korvo::test
