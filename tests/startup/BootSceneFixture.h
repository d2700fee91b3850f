#pragma once
// The authored boot scene in a clean world: app folders in a temp dir, stored settings on disk,
// the local version service (and CDN) on a loopback port, every start-up report collected, and
// helpers to step frames and answer dialogs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/BaseBehaviour.h"
#include "core/GlobalFunc.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/sdk/EventJournal.h"
#include "platform/sdk/OMSDKCore.h"
#include "platform/ui/Registration.h"
#include "platform/ui/Text.h"
#include "startup/GameSdk.h"
#include "startup/InstallApkView.h"
#include "startup/MessageBox.h"
#include "startup/StreamingAssetsHelper.h"
#include "startup/UpdateView.h"
#include "startup/Updater.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StepUntil.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace korvo::test {

namespace fs = std::filesystem;

struct ReportStep {
  int id;
  std::string name;
  bool operator==(const ReportStep&) const = default;
};

class BootSceneTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    StartContextIfEnded();
    for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
    fs::create_directories(dir_ / "app/Resources");
    fs::copy_file(fs::path(KORVO_SOURCE_DIR) / "content/builtin/Resources/MessageBox.json",
                  dir_ / "app/Resources/MessageBox.json");
    ConfigureEngine();
  }

  // The engine as the app sets it up at start: folders, stored settings, clock, types.
  void ConfigureEngine() {
    engine::Console::SetStderrEnabled(false);
    engine::Application::SetPersistentDataPath(dir_ / "data");
    engine::Application::SetStreamingAssetsPath(dir_ / "app");
    engine::Application::SetVersion("1.2.3");
    engine::Application::SetInternetReachability(engine::NetworkReachability::ViaLocalAreaNetwork);
    engine::Prefs::Open(dir_ / "prefs.db");
    clock_.Install();
    {
      std::lock_guard lock(mutex_);
      steps_.clear();
    }
    observer_ = sdk::EventJournal::AddObserver([this](const sdk::JournalRecord& r) {
      if (r.call != "OnEventV3") return;
      auto params = sdk::Json::parse(r.args["params"].get<std::string>());
      if (!params.contains("initid")) return;
      std::lock_guard lock(mutex_);
      steps_.push_back({params["initid"].get<int>(), params["initname"].get<std::string>()});
    });
    ui::RegisterTypes();
    GameSdk::RegisterType();
    UpdateView::RegisterType();
    Updater::RegisterType();
  }

  void TearDown() override {
    EndContext();  // the world and the asset system go while the server still answers
    if (server_) server_->Stop();
  }

  // Starts the version service (with a CDN over `packageDir` when given).
  devserver::VersionServer& StartServer(const fs::path& packageDir = {},
                                        const std::string& version = "1.0.0") {
    devserver::ServerOptions options;
    options.packageDir = packageDir;
    options.version = version;
    server_ = std::make_unique<devserver::VersionServer>(options);
    std::string error;
    EXPECT_TRUE(server_->Start(&error)) << error;
    return *server_;
  }

  // The authored boot scene, its facade pointed at the version service (and of type
  // `facadeType`, a registered GameSdk type).
  void LoadBootScene(bool debug = true, const std::string& facadeType = "GameSdk") {
    std::ifstream in(fs::path(KORVO_SOURCE_DIR) / "content/boot/Boot.scene.json");
    auto doc = nlohmann::ordered_json::parse(in);
    for (auto& object : doc["objects"]) {
      for (auto& component : object["components"]) {
        if (component["type"] == "GameSdk") {
          component["type"] = facadeType;
          component["fields"]["ServerUrl"] = server_ ? server_->VersionUrl() : "";
          component["fields"]["IsDebug"] = debug;
        }
      }
    }
    ASSERT_NE(engine::SceneManager::LoadScene(doc), nullptr);
    view_ = engine::FindObjectOfType<UpdateView>(true);
    updater_ = engine::FindObjectOfType<Updater>(true);
    ASSERT_NE(view_.Get(), nullptr);
    ASSERT_NE(updater_.Get(), nullptr);
    boot_ = updater_->sharedBootState();
  }
  BootPhase Phase() const { return boot_ ? boot_->Phase() : BootPhase::Running; }
  std::string Reason() const { return boot_ ? boot_->Result().reason : std::string(); }

  // Frames of 1/60 s (real time advanced with them) until `done`, bounded by wall-clock time.
  bool StepUntil(const std::function<bool()>& done, int seconds = 20) {
    return korvo::test::StepUntil(done, std::chrono::seconds(seconds), &clock_);
  }
  void StepFrames(int n) {
    for (int i = 0; i < n; ++i) {
      clock_.Advance(1.0 / 60);
      engine::Engine::Step(1.0f / 60);
    }
  }

  std::vector<ReportStep> Steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  std::vector<int> StepIds() {
    std::vector<int> ids;
    for (const auto& s : Steps()) ids.push_back(s.id);
    return ids;
  }
  int CountStep(int id) {
    auto ids = StepIds();
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
  }
  bool HasStep(int id) { return CountStep(id) > 0; }

  std::string Tips() const { return view_ && view_->gameTips ? view_->gameTips->text() : ""; }

  // The newest shown dialog when it carries these four texts; else null.
  static std::shared_ptr<MessageBox> Dialog(const std::string& title, const std::string& content,
                                            const std::string& ok, const std::string& no) {
    const auto& shown = MessageBox::showed();
    if (shown.empty() || !shown.back()->sceneObject()) return nullptr;
    std::vector<std::string> texts;
    for (ui::Text* t : shown.back()->sceneObject()->GetComponentsInChildren<ui::Text>(true))
      texts.push_back(t->text());
    for (const std::string* want : {&title, &content, &ok, &no})
      if (std::find(texts.begin(), texts.end(), *want) == texts.end()) return nullptr;
    return shown.back();
  }

  testsupport::TempDir dir_{"korvo-boot"};
  engine::ManualClock clock_;
  std::unique_ptr<devserver::VersionServer> server_;
  engine::Ref<UpdateView> view_;
  engine::Ref<Updater> updater_;
  std::shared_ptr<BootState> boot_;  // the updater's, kept past the boot scene
  engine::Subscription observer_;
  std::mutex mutex_;
  std::vector<ReportStep> steps_;
};

}  // namespace korvo::test
