#include "startup/UpdateView.h"

#include <cmath>
#include <exception>
#include <limits>

#include "core/BaseBehaviour.h"
#include "core/Exceptions.h"
#include "core/GlobalFunc.h"
#include "core/LocalDataMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Registration.h"
#include "startup/GameReport.h"
#include "startup/InitEngine.h"
#include "startup/MessageBox.h"
#include "startup/Updater.h"

namespace korvo {
namespace {

constexpr const char* kUserAgreeKey = "__UserAgree__";

void Report(enGameInitReportType id, const char* name) {
  GameReport::Instance().GameInitReport(id, std::string(name), 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// AppVersionNumber

AppVersionNumber AppVersionNumber::Parse(const std::string& text) {
  // Splits at the dots and accepts digits only, so a sign, a space, an empty part ("1..2", "1.2.")
  // or a fifth part throws. "01.20" gives parts {1, 20, -1, -1} and count 2.
  AppVersionNumber v;
  size_t at = 0;
  while (true) {
    size_t end = text.find('.', at);
    std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.empty() || v.count == 4) throw FormatError("Version string portion was bad: " + text);
    int64_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') throw FormatError("Version string portion was bad: " + text);
      value = value * 10 + (c - '0');
      // Testing after each digit keeps the int64 from overflowing: value is at most 2147483647
      // before the next digit, so it peaks at 21474836479.
      if (value > std::numeric_limits<int32_t>::max()) {
        throw FormatError("Version string portion was too large: " + text);
      }
    }
    v.parts[v.count++] = static_cast<int32_t>(value);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // A lone number such as "7" passes the loop and is refused here.
  if (v.count < 2) throw FormatError("Version string portion was bad: " + text);
  return v;
}

std::string AppVersionNumber::ToString() const {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += '.';
    out += std::to_string(parts[i]);
  }
  return out;
}

// Compares numbers from the left, so 1.10 is newer than 1.9. All four slots are read: 1.2 ranks
// below 1.2.0, where an unset -1 meets 0.
int AppVersionNumber::Compare(const AppVersionNumber& other) const {
  for (int i = 0; i < 4; ++i) {
    if (parts[i] != other.parts[i]) return parts[i] < other.parts[i] ? -1 : 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// UpdateView

void UpdateView::RegisterType() {
  ui::RegisterTypes();
  InstallApkView::RegisterType();
  engine::TypeRegistry::Register<UpdateView>("UpdateView")
      .Field("buttonStart", &UpdateView::buttonStart)
      .Field("progressBar", &UpdateView::progressBar)
      .Field("gameTips", &UpdateView::gameTips)
      .Field("progressText", &UpdateView::progressText)
      .Field("version", &UpdateView::version)
      .Field("m_InstallApkView", &UpdateView::m_InstallApkView)
      .Field("m_TextClickLink", &UpdateView::m_TextClickLink)
      .Field("_UserAgree", &UpdateView::_UserAgree);
}

void UpdateView::OnCreate() {
  // The boot scene creates the facade before the boot screen.
  if (!GameSdk::Instance()) {
    engine::Console::Error("UpdateView: no GameSdk in the boot scene; the boot cannot start");
    return;
  }
  GameSdk::Instance()->InitSdk();
}

void UpdateView::OnFirstEnable() {
  if (m_InstallApkView) m_InstallApkView->Object().SetActive(false);
  try {
    const std::string& app = engine::Application::version();
    // An empty version only changes the version line here. CheckAutoStart still runs below, and
    // once its gate opens the same empty text fails to parse and stops the boot.
    if (app.empty()) throw FormatError("the app reports no version");
    GlobalFunc::AppVersion = app;
    // A placeholder for the resource version. It has to come before CheckAutoStart, whose update
    // later stores the real one.
    OnVersion("0");
  } catch (const std::exception& e) {
    engine::Console::Error(std::string("UpdateView: app version: ") + e.what());
    if (version) version->SetText("版本错误");
  }
  SetVisible(buttonStart.Get(), false);
  SetVisible(progressBar.Get(), false);
  CheckAutoStart();
}

void UpdateView::CheckAutoStart() {
  GameSdk* sdk = GameSdk::Instance().Get();
  if (!sdk || sdk->ServerVersionInfo.IsNull() || !sdk->SdkInitEnd || isAutoLoad) return;
  isAutoLoad = true;
  Report(enGameInitReportType::sdk_init_end, "sdk初始化结束");

  bool apkUpdate = false;
  try {
    apkUpdate = CheckApkVersion(sdk->ServerVersionInfo);
  } catch (const std::exception& e) {
    // An unreadable version stops the boot; say so instead of leaving the screen as it is.
    const std::string reason = std::string("check apk version failed: ") + e.what();
    engine::Console::Error(reason);
    SetTips(kLoadFailed);
    if (BootState* state = bootState()) state->Fail(reason);
    return;
  }
  if (apkUpdate) return;

  SetVisible(progressBar.Get(), true);
  SetVisible(buttonStart.Get(), false);
  OnProgress(0);  // the bar and its percentage agree from the start
  SetTips("加载资源中……");
  Updater* updater = updater_.Get();
  if (!updater) {
    engine::Console::Error("UpdateView: no Updater in the boot scene");
    SetTips(kLoadFailed);
    return;
  }
  updater->StartUpdate(sdk->CdnUrl);
}

bool UpdateView::CheckApkVersion(const json::Node& record) {
  AppVersionNumber app = AppVersionNumber::Parse(engine::Application::version());
  AppVersionNumber latest = AppVersionNumber::Parse(record["version"].Text());
  engine::Console::Log("check apk version:" + app.ToString() + " == " + latest.ToString());
  Report(enGameInitReportType::check_apk, "检测apk版本");
  if (app.Compare(latest) >= 0) return false;

  SetTips("更新版本后才能进入游戏");
  Report(enGameInitReportType::apk_update, "apk有更新");
  std::string url = record["apk"].Text();
  if (BootState* state = bootState()) {
    state->RequireAppUpdate("app " + app.ToString() + ", newest " + latest.ToString() +
                            (url.empty() ? "" : ", package " + url));
  }
  if (engine::Application::internetReachability() ==
      engine::NetworkReachability::ViaLocalAreaNetwork) {
    StartInstall(url);
    return true;
  }
  auto box = MessageBox::Show("版本更新", "发现新版本，是否更新？", "更新", "退出");
  engine::Ref<UpdateView> self(this);
  box->onComplete += [self, url](EventId id) {
    if (id != EventId::Ok) {
      engine::Application::Quit();
      return;
    }
    if (self) self->StartInstall(url);
  };
  return true;
}

void UpdateView::StartInstall(const std::string& url) {
  Report(enGameInitReportType::apk_start, "开始更新APK");
  Updater* updater = updater_.Get();
  bool enableInstall = updater ? updater->EnableApkInstall : true;
  size_t at = url.find(".apk");
  if (enableInstall && at != std::string::npos && at > 0 && m_InstallApkView) {
    m_InstallApkView->ShowUI(url);
  } else {
    engine::Application::OpenURL(url);
  }
}

void UpdateView::OnClickUserAgree(bool b) {
  if (_UserAgree) _UserAgree->SetActive(false);
  if (b) {
    LocalDataMgr::SetBool(kUserAgreeKey, true);
    if (GameSdk::Instance()) GameSdk::Instance()->InitSdk();
    return;
  }
  auto box = MessageBox::Show("提示", "您必须同意用户协议才能继续游戏", "确定", "取消");
  engine::Ref<UpdateView> self(this);
  box->onComplete += [self](EventId id) {
    if (id == EventId::No) {
      engine::Application::Quit();
      return;
    }
    if (self && self->_UserAgree) self->_UserAgree->SetActive(true);
  };
}

void UpdateView::OnVersion(const std::string& ver) {
  // Updater::UpdateManifest reads this global, so it is set even when there is no version line to
  // show it.
  GlobalFunc::ResVersion = ver;
  if (version) version->SetText("App:" + engine::Application::version() + " Res:" + ver);
}

// One third becomes 33.33..., then 3333 after scaling and rounding, and reads "33.33%"; 0.5 reads
// "50%". Nothing is clamped here, so callers pass a fraction from 0 to 1.
std::string UpdateView::FormatPercent(float progress) {
  float scaled = progress * 100.0f;
  double wide = static_cast<double>(scaled);
  // Ties to even under the default rounding mode.
  double rounded = std::nearbyint(wide * 100.0) / 100.0;
  return engine::FormatDefault(rounded) + "%";
}

void UpdateView::OnProgress(float progress) {
  if (progressBar) progressBar->SetValue(progress);
  if (progressText) progressText->SetText(FormatPercent(progress));
}

void UpdateView::OnMessage(const std::string& msg) {
  SetTips(msg);
}

void UpdateView::OnStart() {
  SetVisible(buttonStart.Get(), false);
}

void UpdateView::OnClear() {
  SetVisible(buttonStart.Get(), true);
}

engine::Routine UpdateView::OnUpdateFinish(bool result) {
  engine::Ref<UpdateView> self(this);
  if (!result) {
    SetTips(kLoadFailed);
    co_return;
  }
  BaseBehaviour::GAME_INIT_FLAGE = true;
  // The logic loader's end is the boot's: published here, where it is awaited.
  auto boot = [self]() -> BootState* { return self ? self->bootState() : nullptr; };
  bool loaded = false;
  std::exception_ptr error;
  try {
    co_await InitEngine::LoadHotLogic();
    loaded = true;
  } catch (const std::exception& e) {
    if (BootState* state = boot()) state->Fail(e.what());
    error = std::current_exception();
  } catch (...) {
    error = std::current_exception();
  }
  if (!loaded) {
    if (self) self->SetTips(kLoadFailed);
    std::rethrow_exception(error);
  }
  if (BootState* state = boot()) state->SetLogicLoaded();
  Report(enGameInitReportType::logic_start, "逻辑模块初始化结束");
  co_await engine::NextFrame{};
}

BootState* UpdateView::bootState() const {
  Updater* updater = updater_.Get();
  return updater ? &updater->bootState() : nullptr;
}

void UpdateView::SetTips(const std::string& text) {
  if (gameTips) gameTips->SetText(text);
}

// Accepts null, so callers can pass Get() of an unset reference. It switches the widget's whole
// object, not just the component.
void UpdateView::SetVisible(const engine::Component* widget, bool visible) {
  if (widget) widget->Object().SetActive(visible);
}

}  // namespace korvo
