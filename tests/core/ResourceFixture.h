/*
 * Gives each resource test its own files and a default package that is ready to load from. SetUp
 * writes the files, initialises the package over them and waits for it, after which tests advance
 * loads with Step and watch handles with Refs. Paths are given relative to the resource root,
 * which Loc puts in front. GameResource::Init is left to the tests that need it.
 */
#pragma once
// A package "Main" in editor simulation over a small content folder made per test, the asset
// system driven by the stepped engine, and a manual real-time clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/GameResource.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "tests/platform/assets/AssetTestSupport.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {

// Joins without adding a separator, so callers pass rest without a leading slash.
inline std::string Loc(const std::string& rest) {
  return std::string(GameResource::kResRoot) + rest;
}

class ResourceFixture : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    // Installed before the asset system starts, so its setup already runs on the manual clock.
    clock_.Install();
    content_ = dir_.path() / "content";
    Write("Prefab/Bullet.template",
          R"({"name":"Bullet","transform":{"position":[1,2,3],"scale":[2,2,2]},
              "children":[{"name":"Trail"}]})");
    // Does not parse, which lets a test see how a failed template load ends.
    Write("Prefab/Broken.template", "{ not json");
    Write("Prefab/Icon.template",
          R"({"name":"Icon","components":[{"type":"Image","fields":{"sprite":"x"}}]})");
    Write("TextAsset/Json/Config.json", R"({"speed": 3})");
    Write("Other/Notes.txt", "notes");
    assets::test::WriteFile(content_ / Loc("UI/icon.png"), assets::test::MakePng(4, 4));
    for (const char* name : {"frame", "a", "b", "c"})
      assets::test::WriteFile(content_ / Loc(std::string("UI/") + name + ".png"),
                              assets::test::MakePng(2, 2));
    assets::test::WriteFile(content_ / Loc("Other/Audio/hit.wav"),
                            assets::test::MakeWav(1, 8000, {0, 100, -100, 0}));
    assets::test::WriteFile(content_ / Loc("Other/Audio/boom.wav"),
                            assets::test::MakeWav(1, 8000, {0, 1, 2, 3}));
    // The folder name contains a dot, so code that cuts a path at its first dot would get this one
    // wrong.
    assets::test::WriteFile(content_ / Loc("Other/Audio/ui.v2/click.wav"),
                            assets::test::MakeWav(1, 8000, {5, 5}));
    Write("Scene/Battle.scene", R"({"name":"Battle","objects":[{"name":"Arena"}]})");
    assets::AssetSystem::Initialize();
    package_ = assets::AssetSystem::CreatePackage("Main");
    auto init = package_->InitializeAsync(assets::EditorSimulateParameters{content_});
    init->WaitForAsyncComplete();
    // A fatal failure in SetUp skips the test body, so no test runs on a half-made package.
    ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
    assets::AssetSystem::SetDefaultPackage(package_);
  }

  void Write(const std::string& rest, const std::string& text) {
    assets::test::WriteFile(content_ / Loc(rest), text);
  }

  // Frames have a fixed length of 0.02 s, so 50 of them make one second.
  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::Engine::Step(0.02f);
  }

  // Unreleased handles on a location; -1 when it is not loaded.
  int32_t Refs(const std::string& rest) const { return package_->RefCount(Loc(rest)); }

  assets::test::TempDir dir_;
  std::filesystem::path content_;
  // Null until SetUp creates the package, so Refs must not be called earlier.
  assets::Package* package_ = nullptr;
  engine::ManualClock clock_{100.0};
};

}  // namespace korvo::test
