#pragma once
// A package "Main" (editor simulation) whose text assets are the configuration tables of a case,
// and the console lines the case wrote.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/GameResource.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "tests/platform/assets/AssetTestSupport.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {

class TableFixture : public EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    sink_ = engine::Console::AddSink([this](engine::LogLevel level, const std::string& text) {
      lines_.emplace_back(level, text);
    });
  }

  // A text asset under TextAsset/ ("AllJson.txt", "Json/Global.json", ...).
  void WriteText(const std::string& rest, const std::string& text) {
    assets::test::WriteFile(
        dir_.path() / (std::string(GameResource::kResRoot) + "TextAsset/" + rest), text);
  }

  // Creates the package over what was written.
  void OpenPackage() {
    assets::AssetSystem::Initialize();
    auto* package = assets::AssetSystem::CreatePackage("Main");
    auto init = package->InitializeAsync(assets::EditorSimulateParameters{dir_.path()});
    init->WaitForAsyncComplete();
    ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
    assets::AssetSystem::SetDefaultPackage(package);
  }

  int CountLines(engine::LogLevel level, const std::string& text) const {
    int n = 0;
    for (const auto& [l, t] : lines_) n += l == level && t == text ? 1 : 0;
    return n;
  }
  int CountLevel(engine::LogLevel level) const {
    int n = 0;
    for (const auto& line : lines_) n += line.first == level ? 1 : 0;
    return n;
  }

  assets::test::TempDir dir_;
  std::vector<std::pair<engine::LogLevel, std::string>> lines_;
  engine::Subscription sink_;
};

}  // namespace korvo::test
