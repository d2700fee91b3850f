/*
 * Gives each test its own temporary content folder, rules file and decryption service, but builds
 * and starts nothing by itself. A test calls Pack and then Init, and loads through package_.
 * Editor simulation reads content_ directly, while offline mode reads what Pack wrote under
 * built_. The members are open to the tests so that they can change files between these steps.
 */
#pragma once
// A small content folder with one asset of every kind, built into a package by the package
// builder, and a package "Main" initialised from it in editor simulation or offline mode.

#include <gtest/gtest.h>

#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "tests/platform/assets/AssetTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tools/korvo-pack/Packer.h"

namespace assets::test {

inline constexpr const char* kRoot = "Assets/HotUpdateResources/";

// The result serves both as an asset location and as a path below the content folder; kRoot
// already ends with a slash.
inline std::string Loc(const std::string& rest) {
  return kRoot + rest;
}

class PackageFixture : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    // Packages are held globally by AssetSystem. One left over from an earlier test would make
    // CreatePackage("Main") return null.
    AssetSystem::Destroy();
    content_ = dir_.path() / "content";
    built_ = dir_.path() / "buildin";
    WriteFile(content_ / Loc("Json/Config.json"), R"({"speed": 3})");
    WriteFile(content_ / Loc("Json/Table.bytes"), std::vector<uint8_t>{0, 1, 2, 255});
    WriteFile(content_ / Loc("UI/icon.png"), MakePng(6, 4));
    WriteFile(content_ / Loc("UI/Panel.template"),
              R"({"name":"Panel","children":[{"name":"Title"}]})");
    WriteFile(content_ / Loc("Other/Audio/hit.wav"), MakeWav(1, 8000, {0, 1000, -1000, 0}));
    WriteFile(content_ / Loc("Settings/Hud.settings"), R"({"type":"HudSettings","near":2.5})");
    WriteFile(content_ / Loc("Scene/Login.scene"),
              R"({"name":"Login","objects":[{"name":"Canvas"}]})");
    WriteFile(content_ / Loc("Dll/FightCore.dll.bytes"), std::vector<uint8_t>{9, 8, 7, 6, 5});
    // Json, Scene and Dll match none of these rules and get the defaults. Tests look up bundles
    // such as "UI#Offset32" by name, so a change here changes those names too.
    WriteFile(content_ / "korvo-pack.json", R"({"Rules":[
        {"Match":"Assets/HotUpdateResources/UI/**","LoadMethod":"Offset32"},
        {"Match":"Assets/HotUpdateResources/Other/**","LoadMethod":"Stream"},
        {"Match":"Assets/HotUpdateResources/Settings/**","LoadMethod":"Stream","Group":"File"}]})");
    decryption_ = std::make_shared<TestDecryption>();
  }
  void TearDown() override { EndContext(); }

  // Can be called again to rebuild after a file was damaged or added. The output goes into a
  // "Main" subfolder because offline mode is given built_ and looks for the package name below it.
  korvo::pack::PackResult Pack(const std::string& version = "1.0.0") {
    korvo::pack::PackOptions o;
    o.contentRoot = content_;
    o.outDir = built_ / "Main";
    o.packageVersion = version;
    auto r = korvo::pack::BuildPackage(o);
    EXPECT_TRUE(r.ok) << r.error;
    return r;
  }

  // Creates "Main" and initialises it; returns the finished initialisation.
  std::shared_ptr<AsyncOperation> Init(PlayMode mode) {
    // Needs AssetSystem to hold no package "Main" yet; otherwise this is null and the calls below
    // would go through a null pointer.
    package_ = AssetSystem::CreatePackage("Main");
    std::shared_ptr<AsyncOperation> op;
    if (mode == PlayMode::EditorSimulate) {
      op = package_->InitializeAsync(EditorSimulateParameters{content_});
    } else {
      op = package_->InitializeAsync(OfflineParameters{built_, decryption_});
    }
    // One update step is expected to finish the initialisation, so callers read the status without
    // waiting.
    AssetSystem::Update();
    return op;
  }

  // Call only after a successful offline Init, since ActiveManifest() is null when initialisation
  // failed. An unknown name records a test failure and yields an empty path.
  std::filesystem::path BundleFile(const std::string& bundleName) const {
    for (auto& b : package_->ActiveManifest()->bundles)
      if (b.bundleName == bundleName) return built_ / "Main" / b.fileName;
    ADD_FAILURE() << "no bundle " << bundleName;
    return {};
  }

  TempDir dir_;
  std::filesystem::path content_, built_;
  std::shared_ptr<TestDecryption> decryption_;
  // Not owned: AssetSystem holds the package, and the pointer goes stale once the package or the
  // whole system is destroyed.
  Package* package_ = nullptr;
};

}  // namespace assets::test
