#include "apps/korvo-boot/BootSession.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "apps/korvo-boot/BootScreen.h"
#include "apps/korvo-boot/Dialogs.h"
#include "apps/korvo-boot/SamplePackage.h"
#include "apps/korvo-boot/SdkSteps.h"
#include "apps/korvo-boot/UserAgreeButtons.h"
#include "core/BaseBehaviour.h"
#include "core/Music.h"
#include "core/SoundTools.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/TransferLoop.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/SdkScript.h"
#include "platform/ui/Registration.h"
#include "startup/BootState.h"
#include "startup/GameSdk.h"
#include "startup/GameSdkThinking.h"
#include "startup/GameSdkVesk.h"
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

// The engine console's recent warnings and errors, which explain a failed outcome.
class ConsoleWatch {
 public:
  explicit ConsoleWatch(bool verbose) {
    engine::Console::SetStderrEnabled(verbose);
    sink_ = engine::Console::AddSink([this](engine::LogLevel level, const std::string& text) {
      if (level != engine::LogLevel::Info) {
        errors_.push_back(PlainText(text));
        if (errors_.size() > kKeptErrors) errors_.pop_front();
      }
    });
  }
  ~ConsoleWatch() { engine::Console::SetStderrEnabled(true); }
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;

  // The last warnings and errors, one per line, indented.
  std::string recentProblems() const {
    std::string out;
    for (const std::string& e : errors_) out += "\n  " + e;
    return out;
  }

 private:
  std::deque<std::string> errors_;
  engine::Subscription sink_;  // last: unsubscribed before the fields it writes go
};

void RegisterTypes() {
  ui::RegisterTypes();
  BaseBehaviour::RegisterType();
  GameSdk::RegisterType();
  GameOneSDK::RegisterType();
  GameSdkVesk::RegisterType();
  InstallApkView::RegisterType();
  UpdateView::RegisterType();
  Updater::RegisterType();
  TextClickLink::RegisterType();
  UserAgreeButtons::RegisterType();
  Music::RegisterType();
  SoundButtonTool::RegisterTypes();
}

bool IsSdkFacade(const std::string& type) {
  return type == "GameSdk" || type == "GameSdkThinking" || type == "GameOneSDK" ||
         type == "GameSdkVesk";
}

// Points every SDK facade of the scene document at the version-service endpoint, and makes it
// the facade the options ask for.
void SetUpFacades(engine::Json& object, const std::string& url, const BootOptions& o) {
  if (auto comps = object.find("components"); comps != object.end() && comps->is_array()) {
    for (engine::Json& c : *comps) {
      if (!c.is_object() || !IsSdkFacade(c.value("type", ""))) continue;
      engine::Json& fields = c["fields"];
      if (!fields.is_object()) fields = engine::Json::object();
      fields["ServerUrl"] = url;
      fields["ServerTypeUrl"] = 0;
      if (o.sdk == SdkVariant::Publisher) {
        c["type"] = "GameSdkVesk";
        fields["IsDebug"] = false;
      }
      if (!o.analyticsUrl.empty()) {
        fields["UseThinking"] = true;
        fields["ThinkingServerUrl"] = o.analyticsUrl;
      }
    }
  }
  if (auto children = object.find("children"); children != object.end() && children->is_array())
    for (engine::Json& child : *children) SetUpFacades(child, url, o);
}

std::optional<engine::Json> BootSceneDocument(const std::string& serverUrl, const BootOptions& o,
                                              std::string* error) {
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
  for (engine::Json& object : doc["objects"]) SetUpFacades(object, serverUrl, o);
  return doc;
}

// Whether the in-app installer is still fetching the app package: its view is shown and its
// install button (shown once the package is complete) is not.
bool InstallerDownloading(const UpdateView* view) {
  if (!view || !view->m_InstallApkView) return false;
  const InstallApkView& installer = *view->m_InstallApkView;
  if (!installer.Object().activeInHierarchy()) return false;
  return !installer.btnStall || !installer.btnStall->Object().activeInHierarchy();
}

// The transfer settings are process-wide (set before a context exists); a run puts them back.
class TransferSettingsScope {
 public:
  TransferSettingsScope() = default;
  ~TransferSettingsScope() { assets::TransferLoop::Settings() = saved_; }
  TransferSettingsScope(const TransferSettingsScope&) = delete;
  TransferSettingsScope& operator=(const TransferSettingsScope&) = delete;

 private:
  assets::TransferSettings saved_ = assets::TransferLoop::Settings();
};

}  // namespace

std::string BootStateLine(const BootResult& result) {
  return std::string("korvo-boot: boot state: ") + BootPhaseName(result.phase) +
         (result.reason.empty() ? "" : ": " + result.reason);
}

BootOutcome RunBoot(const BootOptions& o, std::FILE* out, std::FILE* in) {
  std::shared_ptr<BootState> boot;  // the boot scene's, once it is loaded
  auto fail = [&boot](std::string text, int code = kBootFailed) {
    BootOutcome r{code, std::move(text), std::nullopt};
    if (boot) r.boot = boot->Result();
    return r;
  };

  const fs::path builtin = o.builtin.empty() ? DefaultBuiltinFolder() : o.builtin;
  fs::path package = o.package.empty() ? DefaultPackageFolder() : o.package;
  const fs::path data = o.data.empty() ? DefaultDataFolder() : o.data;
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) return fail("cannot create the data folder " + data.string() + ": " + ec.message());
  if (o.sampleExtraBytes > 0) {
    std::string error;
    std::optional<fs::path> padded = BuildPaddedSample(
        o.sampleExtraBytes, data / "sample",
        o.noSignature ? std::nullopt : std::optional(DefaultSigningKey()), &error);
    if (!padded) return fail(error);
    package = *padded;
  }

  // The local server outlives the context: the asset system's and the HTTP client's
  // connections are closed by the time it stops, so no idle keep-alive connection holds up its
  // workers.
  std::optional<sdk::Script> script;
  if (!o.sdkScript.empty()) {
    engine::Result<sdk::Script> loaded = sdk::Script::Load(o.sdkScript);
    if (!loaded) return fail("--sdk-script: " + loaded.error(), kBadOptions);
    script = std::move(loaded).value();
  }

  std::unique_ptr<devserver::VersionServer> server;
  TransferSettingsScope transferSettings;
  // Everything else a run touches lives in this context, so a run leaves no state behind.
  engine::Context context;
  ConsoleWatch console(o.verbose);
  engine::Application::SetVersion(o.appVersion);
  engine::Application::SetPersistentDataPath(data);
  engine::Application::SetStreamingAssetsPath(builtin);
  engine::Application::SetPlatform(o.platform);
  engine::Application::SetInternetReachability(o.network);
  engine::Application::SetTargetFrameRate(60);
  assets::TransferLoop::Settings().stallTimeout = std::chrono::milliseconds(
      static_cast<int64_t>(std::min(o.stallTimeoutSeconds, 86400.0) * 1000));
  // URLs are shown, not opened: the terminal run has no browser or store to hand them to.
  engine::Application::SetSpawner([out](const std::vector<std::string>& argv) {
    std::string line = "korvo-boot: open";
    for (size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
    std::fprintf(out, "%s\n", line.c_str());
    return true;
  });
  engine::Prefs::Open(data / "prefs.db");
  RegisterTypes();
  if (script) sdk::SdkScript::Use(std::move(*script));
  // The script's game steps (the host's, else the data folder's), checked before the boot.
  if (std::string bad = CheckGameSteps(sdk::SdkScript::Current().game); !bad.empty())
    return fail("SDK script: " + bad, kBadOptions);
  GameSteps steps(sdk::SdkScript::Current().game, out);

  std::string endpoint = o.server;
  if (endpoint.empty()) {
    if (!fs::is_directory(package)) return fail("no package folder " + package.string());
    devserver::ServerOptions so;
    so.packageDir = package;
    // The record announces the app the sample was built for, so an older --app-version meets
    // a newer app on the server.
    so.version = o.serverVersion.empty() ? KORVO_BOOT_APP_VERSION : o.serverVersion;
    // A newer version in the record can then be installed in the app (its progress shown).
    so.sampleApkBytes = devserver::kDefaultSampleApkBytes;
    so.apkBytesPerSecond = devserver::kDefaultApkBytesPerSecond;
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
  std::optional<engine::Json> scene = BootSceneDocument(endpoint, o, &error);
  if (!scene) return fail(error);

  const bool interactive = !o.answer && in && ::isatty(::fileno(in));
  AnswerSource answers = interactive ? TerminalAnswer(in, out, Answer::Ok)
                                     : FixedAnswer(o.answer.value_or(Answer::Ok));

  if (!engine::SceneManager::LoadScene(*scene, engine::LoadMode::Single))
    return fail("the boot scene does not load" + console.recentProblems());
  // How the boot ends, as the flow decides it; kept past the boot scene, which the login scene
  // replaces.
  Updater* updater = engine::FindObjectOfType<Updater>(true);
  if (!updater) return fail("the boot scene has no Updater");
  boot = updater->sharedBootState();
  // The publisher key is a package setting like the CDN address, set before the update starts.
  if (o.noSignature) {
    std::fprintf(out, "korvo-boot: manifests are not authenticated (--no-signature)\n");
  } else {
    updater->manifestPublicKey = DefaultPublicKey().string();
    std::fprintf(out, "korvo-boot: manifest key %s\n", updater->manifestPublicKey.c_str());
  }
  WatchSdkFacade(out);
  BootScreenFinder bootScreen;
  if (o.agreement) {
    UpdateView* view = bootScreen.Get();
    if (view && view->_UserAgree) view->_UserAgree->SetActive(true);
  }

  BootFrames frames;
  bool writingFrames = !o.frames.empty();
  if (writingFrames) {
    std::string error;
    if (!frames.Start(o.frames, o.framesWidth, o.framesHeight, error))
      return fail("--frames: " + error);
  }

  const auto frame = std::chrono::microseconds(1000000 / 60);
  // Until the login scene runs, the boot's steps follow each other one frame apart (the version,
  // the manifest files, each module), so frames paced at 60 per second made most of a warm
  // boot's time; the boot screen needs no pacing. The short pause keeps a wait on another thread
  // from spinning, and a frame with transfers running already waits on their sockets.
  const auto loadingFrame = std::chrono::milliseconds(1);
  const auto started = Clock::now();
  Clock::duration waitedForUser{};
  auto last = started;
  std::string shown;  // the boot screen's line as last printed
  std::optional<BootScreenState> screen;
  std::string lastAnswer;
  bool loginRunning = false;
  bool stepsDone = false;
  Clock::time_point loginAt;

  for (;;) {
    const auto frameStart = Clock::now();
    float dt = std::chrono::duration<float>(frameStart - last).count();
    last = frameStart;
    engine::Engine::Step(std::min(dt, 0.1f));

    if (std::optional<BootScreenState> now = ReadBootScreen(bootScreen.Get())) {
      screen = now;
      std::string line = RenderBootScreen(*now);
      if (line != shown) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
        shown = line;
        // A frame that cannot be written stops the frames, not the boot.
        std::string error;
        if (writingFrames && !frames.Write(error)) {
          std::fprintf(out, "korvo-boot: --frames: %s; no more frames\n", error.c_str());
          writingFrames = false;
        }
      }
    }

    if (boot->Phase() == BootPhase::GameSceneLoaded && !loginRunning) {
      // The login scene's components start in the next frame.
      engine::Engine::Step(1.0f / 60);
      std::fprintf(out, "korvo-boot: login scene running (%.1f s)\n",
                   std::chrono::duration<double>(Clock::now() - started).count());
      std::fflush(out);
      loginRunning = true;
      loginAt = Clock::now();
      stepsDone = steps.empty();
    }
    if (loginRunning) {
      if (!stepsDone && steps.Frame()) {
        std::fprintf(out, "korvo-boot: game steps done\n");
        std::fflush(out);
        stepsDone = true;
      }
      if (stepsDone && Clock::now() - loginAt >= std::chrono::duration<double>(o.loginSeconds))
        return {kBooted,
                steps.empty() ? "login scene running" : "login scene running; game steps done",
                boot->Result()};
    }

    const auto askStart = Clock::now();
    std::vector<AnsweredDialog> answered = AnswerShownDialogs(out, answers, bootScreen.Get());
    if (interactive) waitedForUser += Clock::now() - askStart;
    for (const AnsweredDialog& a : answered)
      lastAnswer = a.answer == Answer::Ok ? a.dialog.ok : a.dialog.no;

    // A failure ends the run: with the text of the dialog it showed (the version record's, the
    // SDK start's), else with the boot screen's failure text and the reason.
    if (boot->Phase() == BootPhase::Failed) {
      if (!answered.empty()) {
        const auto& shownDialog = answered.back().dialog;
        return fail(shownDialog.title + ": " + shownDialog.content + " (" + endpoint + ")" +
                    console.recentProblems());
      }
      return fail(std::string(UpdateView::kLoadFailed) + ": " + boot->Result().reason +
                  console.recentProblems());
    }

    if (engine::Engine::quitRequested() || engine::Application::IsQuitting())
      return fail("the app quit" + (lastAnswer.empty() ? "" : " after \"" + lastAnswer + "\""));

    bool dialogShown = false;
    for (const auto& box : MessageBox::showed()) dialogShown = dialogShown || box->visible();
    // The app update has been handed over (to the installer, once it has the package, or to
    // the system) and no question is open: nothing more happens in this run.
    if (boot->Phase() == BootPhase::AppUpdateRequired && !dialogShown && answered.empty() &&
        !InstallerDownloading(bootScreen.Get()))
      return fail("app update required: " + boot->Result().reason, kAppUpdateRequired);

    if (Clock::now() - started - waitedForUser > std::chrono::duration<double>(o.timeoutSeconds))
      return fail("timed out after " + std::to_string(static_cast<int>(o.timeoutSeconds)) + " s (" +
                  BootPhaseName(boot->Phase()) + "); boot screen: " +
                  (screen ? RenderBootScreen(*screen) : "none") + console.recentProblems());

    std::this_thread::sleep_until(frameStart + (loginRunning ? frame : loadingFrame));
  }
}

}  // namespace korvo::bootapp
