#include "apps/korvo-boot/BootSession.h"

#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "apps/korvo-boot/BootScreen.h"
#include "apps/korvo-boot/Dialogs.h"
#include "apps/korvo-boot/UserAgreeButtons.h"
#include "core/BaseBehaviour.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/ui/Registration.h"
#include "startup/GameSdk.h"
#include "startup/InstallApkView.h"
#include "startup/MessageBox.h"
#include "startup/UpdateView.h"
#include "startup/Updater.h"
#include "tools/korvo-server/VersionServer.h"

namespace korvo::bootapp {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kBootScene = "Boot.scene.json";
constexpr const char* kFailedTips = "资源加载失败";
constexpr const char* kAppUpdateTips = "更新版本后才能进入游戏";
constexpr const char* kErrorDialogTitle = "错误";
constexpr size_t kKeptErrors = 6;

// A console line without its colour mark-up ("<color=#db4259>[Error]</color> x" -> "[Error] x").
std::string PlainText(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 7, "<color=") == 0) {
      size_t end = text.find('>', i);
      if (end != std::string::npos) {
        i = end + 1;
        continue;
      }
    }
    if (text.compare(i, 8, "</color>") == 0) {
      i += 8;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// What the engine console said that decides or explains the outcome. Sinks may run on other
// threads (the asset system's workers), hence the lock.
class ConsoleWatch {
 public:
  explicit ConsoleWatch(bool verbose) {
    engine::Console::SetStderrEnabled(verbose);
    sink_ = engine::Console::AddSink([this](engine::LogLevel level, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (text.find(kLogicRunningLine) != std::string::npos) logicRunning_ = true;
      if (level != engine::LogLevel::Info) {
        errors_.push_back(PlainText(text));
        if (errors_.size() > kKeptErrors) errors_.pop_front();
      }
    });
  }
  ~ConsoleWatch() { engine::Console::SetStderrEnabled(true); }
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;

  bool logicRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logicRunning_;
  }
  // The last warnings and errors, one per line, indented.
  std::string recentProblems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const std::string& e : errors_) out += "\n  " + e;
    return out;
  }

 private:
  mutable std::mutex mutex_;
  bool logicRunning_ = false;
  std::deque<std::string> errors_;
  engine::Subscription sink_;  // last: unsubscribed before the fields it writes go
};

void RegisterTypes() {
  ui::RegisterTypes();
  BaseBehaviour::RegisterType();
  GameSdk::RegisterType();
  InstallApkView::RegisterType();
  UpdateView::RegisterType();
  Updater::RegisterType();
  UserAgreeButtons::RegisterType();
}

// Points every SDK facade of the scene document at the version-service endpoint.
void SetServerUrl(engine::Json& object, const std::string& url) {
  if (auto comps = object.find("components"); comps != object.end() && comps->is_array()) {
    for (engine::Json& c : *comps) {
      if (!c.is_object() || c.value("type", "") != "GameSdk") continue;
      engine::Json& fields = c["fields"];
      if (!fields.is_object()) fields = engine::Json::object();
      fields["ServerUrl"] = url;
      fields["ServerTypeUrl"] = 0;
    }
  }
  if (auto children = object.find("children"); children != object.end() && children->is_array())
    for (engine::Json& child : *children) SetServerUrl(child, url);
}

std::optional<engine::Json> BootSceneDocument(const std::string& serverUrl, std::string* error) {
  std::optional<std::string> text = engine::Resources::ReadText(kBootScene);
  if (!text) {
    *error = "no boot scene \"" + std::string(kBootScene) + "\" in " +
             engine::Resources::Folder().string();
    return std::nullopt;
  }
  engine::Json doc = engine::Json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("objects") ||
      !doc["objects"].is_array()) {
    *error = "the boot scene \"" + std::string(kBootScene) + "\" is not a scene document";
    return std::nullopt;
  }
  for (engine::Json& object : doc["objects"]) SetServerUrl(object, serverUrl);
  return doc;
}

std::string RecordText(const char* key) {
  if (!GameSdk::Instance) return {};
  const json::Node& record = GameSdk::Instance->ServerVersionInfo;
  return record.IsNull() ? std::string() : record[key].Text();
}

}  // namespace

BootOutcome RunBoot(const BootOptions& o, std::FILE* out, std::FILE* in) {
  auto fail = [](std::string text, int code = kBootFailed) { return BootOutcome{code, text}; };

  const fs::path builtin = o.builtin.empty() ? DefaultBuiltinFolder() : o.builtin;
  const fs::path package = o.package.empty() ? DefaultPackageFolder() : o.package;
  const fs::path data = o.data.empty() ? DefaultDataFolder() : o.data;
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) return fail("cannot create the data folder " + data.string() + ": " + ec.message());

  // Everything a run touches lives in this context, so a run leaves no state behind.
  engine::Context context;
  ConsoleWatch console(o.verbose);
  engine::Application::SetVersion(o.appVersion);
  engine::Application::SetPersistentDataPath(data);
  engine::Application::SetStreamingAssetsPath(builtin);
  engine::Application::SetPlatform(o.platform);
  engine::Application::SetInternetReachability(o.network);
  engine::Application::SetTargetFrameRate(60);
  // URLs are shown, not opened: the terminal run has no browser or store to hand them to.
  engine::Application::SetSpawner([out](const std::vector<std::string>& argv) {
    std::string line = "korvo-boot: open";
    for (size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    std::fprintf(out, "%s\n", line.c_str());
    return true;
  });
  engine::Prefs::Open(data / "prefs.db");
  RegisterTypes();

  std::unique_ptr<devserver::VersionServer> server;
  std::string endpoint = o.server;
  if (endpoint.empty()) {
    if (!fs::is_directory(package)) return fail("no package folder " + package.string());
    devserver::ServerOptions so;
    so.packageDir = package;
    so.version = o.serverVersion.empty() ? o.appVersion : o.serverVersion;
    server = std::make_unique<devserver::VersionServer>(so);
    std::string error;
    if (!server->Start(&error)) return fail("cannot start the local server: " + error);
    endpoint = server->VersionUrl();
    std::fprintf(out, "korvo-boot: version service %s, CDN %s\n", endpoint.c_str(),
                 server->CdnUrl().c_str());
  } else {
    std::fprintf(out, "korvo-boot: version service %s\n", endpoint.c_str());
  }
  std::fprintf(out, "korvo-boot: data %s\n", data.string().c_str());
  std::fflush(out);

  std::string error;
  std::optional<engine::Json> scene = BootSceneDocument(endpoint, &error);
  if (!scene) return fail(error);

  const bool interactive = !o.answer && in && ::isatty(::fileno(in));
  AnswerSource answers = interactive ? TerminalAnswer(in, out, Answer::Ok)
                                     : FixedAnswer(o.answer.value_or(Answer::Ok));

  if (!engine::SceneManager::LoadScene(*scene, engine::LoadMode::Single))
    return fail("the boot scene does not load" + console.recentProblems());
  if (o.agreement) {
    UpdateView* view = engine::FindObjectOfType<UpdateView>(true);
    if (view && view->_UserAgree) view->_UserAgree->SetActive(true);
  }

  const auto frame = std::chrono::microseconds(1000000 / 60);
  const auto started = Clock::now();
  Clock::duration waitedForUser{};
  auto last = started;
  std::optional<BootScreenState> shown;
  std::string lastAnswer;

  for (;;) {
    const auto frameStart = Clock::now();
    float dt = std::chrono::duration<float>(frameStart - last).count();
    last = frameStart;
    engine::Engine::Step(std::min(dt, 0.1f));

    std::optional<BootScreenState> screen = ReadBootScreen();
    if (screen && screen != shown) {
      std::fprintf(out, "%s\n", RenderBootScreen(*screen).c_str());
      std::fflush(out);
    }
    if (screen) shown = screen;

    if (console.logicRunning()) {
      std::fprintf(out, "korvo-boot: login scene running (%.1f s)\n",
                   std::chrono::duration<double>(Clock::now() - started).count());
      std::fflush(out);
      return {kBooted, "login scene running"};
    }
    // The updater's own flag as well as the tips line: progress reports still arriving from a
    // failed download may write over the failure text.
    const Updater* updater = engine::FindObjectOfType<Updater>(true);
    if ((shown && shown->tips == kFailedTips) || (updater && updater->failedForTest()))
      return fail(std::string(kFailedTips) + console.recentProblems());

    const auto askStart = Clock::now();
    std::vector<AnsweredDialog> answered = AnswerShownDialogs(out, answers);
    if (interactive) waitedForUser += Clock::now() - askStart;
    for (const AnsweredDialog& a : answered) {
      lastAnswer = a.answer == Answer::Ok ? a.dialog.ok : a.dialog.no;
      // The version record's error dialog: the boot waits there for good.
      if (a.dialog.title == kErrorDialogTitle)
        return fail(a.dialog.title + ": " + a.dialog.content + " (" + endpoint + ")" +
                    console.recentProblems());
    }

    if (engine::Engine::quitRequested() || engine::Application::IsQuitting())
      return fail("the app quit" + (lastAnswer.empty() ? "" : " after \"" + lastAnswer + "\""));

    bool dialogShown = false;
    for (const auto& box : MessageBox::showed()) dialogShown = dialogShown || box->visible();
    if (shown && shown->tips == kAppUpdateTips && !dialogShown && answered.empty()) {
      std::string apk = RecordText("apk");
      return fail(std::string(kAppUpdateTips) + ": app " + o.appVersion + ", newest " +
                      RecordText("version") + (apk.empty() ? "" : ", package " + apk),
                  kAppUpdateRequired);
    }

    if (Clock::now() - started - waitedForUser > std::chrono::duration<double>(o.timeoutSeconds))
      return fail("timed out after " + std::to_string(static_cast<int>(o.timeoutSeconds)) +
                  " s; boot screen: " + (shown ? RenderBootScreen(*shown) : "none") +
                  console.recentProblems());

    std::this_thread::sleep_until(frameStart + frame);
  }
}

}  // namespace korvo::bootapp
