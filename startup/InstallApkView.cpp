/*
 * Turns a package URL into an installed app: the URL's last part becomes the file name, the file
 * is downloaded or found already stored, and its path goes to a Java helper that starts the
 * installer. ShowUI is the entry point and leads through DownloadFileFromServer to a routine that
 * updates the slider and text each frame. Java calls pass through CallUtils, which logs errors
 * instead of throwing, so a missing helper does not stop the download. Failures in naming,
 * fetching or saving the file end in a dialog that quits the app.
 */
#include "startup/InstallApkView.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/android/Bridge.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/net/DownloadRequest.h"
#include "platform/ui/Registration.h"
#include "startup/MessageBox.h"

namespace korvo {
namespace {

namespace fs = std::filesystem;

std::string ApkFolder() {
  return engine::Application::persistentDataPath().string() + "/ApkFile";
}

}  // namespace

void InstallApkView::RegisterType() {
  ui::RegisterTypes();
  engine::TypeRegistry::Register<InstallApkView>("InstallApkView")
      .Field("downloadProgressSlider", &InstallApkView::downloadProgressSlider)
      .Field("downloadProgressText", &InstallApkView::downloadProgressText)
      .Field("btnStall", &InstallApkView::btnStall)
      .Field("packageName", &InstallApkView::packageName);
}

std::string InstallApkView::FormatProgress(float p) {
  // In single precision on purpose: 0.0875 x 1000 is exactly 87.5 as a float (and goes to 88).
  float scaled = p * 1000.0f;
  // 87.5 lies midway between two integers and goes to the even 88, giving "8.8%"; 0.0625 scales to
  // 62.5 and goes down to 62, giving "6.2%".
  float q = std::nearbyint(scaled) / 10.0f;  // the default rounding mode: halves to even
  return engine::FormatG7(q) + "%";
}

// "dl/app.apk?v=2" gives "app.apk?v=2", while "dl/" gives nothing. A URL without a slash is taken
// whole.
std::optional<std::string> InstallApkView::FileNameOf(const std::string& URL) {
  size_t slash = URL.rfind('/');
  std::string name = slash == std::string::npos ? URL : URL.substr(slash + 1);
  // The explicit length 2 puts the NUL into the search set; built from the literal alone, the
  // string would end before it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("\\\0", 2)) != std::string::npos)
    return std::nullopt;
  return name;
}

// The helper class is looked up under packageName, so that field must match the Java package. If
// the lookup throws, the instance stays null and later calls only log a warning.
void InstallApkView::OnCreate() {
  try {
    android::Bridge& bridge = android::Bridge::Current();
    android::JavaObject activity = bridge.CurrentActivity();
    std::string className = packageName + ".InstallApkUtils";
    installApkUtils = android::AsObject(bridge.CallStatic(className, "getInstance", {activity}));
  } catch (const android::JavaException& e) {
    engine::Console::Error(std::string("InstallApkView: getInstance failed: ") + e.what());
    installApkUtils = nullptr;
  }
}

void InstallApkView::OnFirstEnable() {
  CallUtils("registerBroadcast");
}

void InstallApkView::OnDestroyed() {
  CallUtils("unregisterBroadcast");
}

// The single path to the Java helper. Callers get no result, so a failed install request shows up
// only in the log.
void InstallApkView::CallUtils(const char* method, const android::Args& args) {
  if (!installApkUtils) {
    engine::Console::Warning(std::string("InstallApkView: no install class instance for ") +
                             method);
    return;
  }
  try {
    android::Bridge::Current().Call(installApkUtils, method, args);
  } catch (const android::JavaException& e) {
    engine::Console::Error(std::string("InstallApkView: ") + method + " failed: " + e.what());
  }
}

void InstallApkView::ShowUI(const std::string& URL) {
  if (ui::Button* b = btnStall.Get()) b->Object().SetActive(false);
  if (ui::Slider* s = downloadProgressSlider.Get()) s->Object().SetActive(true);
  // The view is made active before the download begins, as the download routine is started on this
  // component.
  Object().SetActive(true);
  DownloadFileFromServer(URL);
}

void InstallApkView::InstallApk(const std::string& filePath) {
  CallUtils("installApk", {filePath});
}

void InstallApkView::DownloadFileFromServer(const std::string& URL) {
  std::optional<std::string> fileName = FileNameOf(URL);
  if (!fileName) {
    // Nothing to store it under; writing to the folder itself (or outside it) is no option.
    engine::Console::Log("Download Error:the URL names no file: " + URL);
    ShowFailure();
    return;
  }
  std::string folder = ApkFolder();
  std::string filePath = folder + "/" + *fileName;
  std::error_code ec;
  // A file under the final name is complete, so it goes straight to the installer. The name
  // includes the query, so a URL with a different query is downloaded afresh.
  if (fs::is_regular_file(filePath, ec)) {
    SetIsDone(*fileName, folder);
    InstallApk(filePath);
    return;
  }
  // The view may be destroyed before the download ends; the handler then finds an empty reference
  // and skips the install.
  engine::Ref<InstallApkView> self(this);
  StartRoutine(DownloadRoutine(URL, *fileName, [self](std::string path) {
    if (InstallApkView* view = self.Get()) view->InstallApk(path);
  }));
}

// The parameters are taken by value because the routine goes on over many frames, after the
// caller's strings are gone.
engine::Routine InstallApkView::DownloadRoutine(std::string URL, std::string fileName,
                                                DownloadCallBack<std::string> onDownloaded) {
  std::string folder = ApkFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    engine::Console::Log("Download Error:" + ec.message() + ": " + folder);
    ShowFailure();
    co_return;
  }
  std::string partial = folder + "/" + fileName + ".download";
  // No total time-out: a package may take many minutes on a slow network.
  net::HttpOptions options = net::HttpClient::Defaults();
  options.totalTimeout = std::chrono::milliseconds(0);
  std::unique_ptr<net::DownloadRequest> request =
      net::DownloadRequest::Start(URL, partial, options);
  if (request->Result() != net::DownloadResult::InProgress) {
    engine::Console::Log("Download Error:" + request->Error());
    ShowFailure();
    co_return;
  }
  while (!request->IsDone()) {
    float p = request->Progress();
    if (ui::Slider* s = downloadProgressSlider.Get()) s->SetValue(p);
    if (ui::Text* t = downloadProgressText.Get()) t->SetText(FormatProgress(p));
    co_await engine::NextFrame{};
  }
  if (request->Result() == net::DownloadResult::Success) {
    // SavaFile calls onDownloaded itself, so the installer has already been asked when SetIsDone
    // offers the button for another try.
    if (SavaFile(partial, folder, fileName, onDownloaded)) {
      SetIsDone(fileName, folder);
    } else {
      ShowFailure();
    }
  } else {
    engine::Console::Log("Download Error:" + request->Error());
    ShowFailure();
  }
}

bool InstallApkView::SavaFile(const fs::path& downloaded, const std::string& savePath,
                              const std::string& fileName,
                              const DownloadCallBack<std::string>& downloadCallBack) {
  std::error_code ec;
  fs::create_directories(savePath, ec);
  std::string filePath = savePath + "/" + fileName;
  // Skipped when the folder could not be made, so ec still holds that first error for the message
  // below.
  if (!ec) fs::rename(downloaded, filePath, ec);
  if (ec) {
    engine::Console::Error("InstallApkView: could not save " + filePath + ": " + ec.message());
    // Removes the leftover download. This call overwrites ec, which is why the error is logged
    // before it.
    fs::remove(downloaded, ec);
    return false;
  }
  if (downloadCallBack) downloadCallBack(filePath);
  return true;
}

// Switches the view from progress to the install button. Each widget is tested, so a scene lacking
// one of them still works.
void InstallApkView::SetIsDone(const std::string& fileName, const std::string& pathUrl) {
  if (ui::Slider* s = downloadProgressSlider.Get()) s->SetValue(1);
  if (ui::Text* t = downloadProgressText.Get()) t->SetText("下载完成");
  ui::Button* button = btnStall.Get();
  if (button) {
    // Old handlers are dropped first, so a repeated call does not make one click start several
    // installs.
    button->onClick.Clear();
    button->Object().SetActive(true);
  }
  if (ui::Slider* s = downloadProgressSlider.Get()) s->Object().SetActive(false);
  if (button) {
    engine::Ref<InstallApkView> self(this);
    std::string path = pathUrl + "/" + fileName;
    button->onClick += [self, path] {
      if (InstallApkView* view = self.Get()) view->InstallApk(path);
    };
  }
}

void InstallApkView::ShowFailure() {
  std::shared_ptr<MessageBox> box =
      MessageBox::Show("错误", "下载更新失败，请检查网络后重试", "确定", "取消");
  // The event id is ignored: either button quits.
  box->onComplete += [](EventId) { engine::Application::Quit(); };
}

}  // namespace korvo
