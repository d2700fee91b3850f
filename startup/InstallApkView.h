#pragma once
// The boot scene's in-app updater for the app package: downloads the package named by the
// version record into <persistent data>/ApkFile, shows the progress, hands the finished file to
// the system installer through the Android install class, and leaves an install button that
// asks the installer again. A failed download shows a dialog after which the app quits.
//
// The download streams into "<name>.download" next to the final file and is renamed when it is
// complete, so a file under the final name is always a whole download (and is installed
// without a new download on a later start).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/android/JavaObject.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace korvo {

// The handler a finished download calls, generic in its one argument; the installer uses it with
// the saved file's path.
template <class T>
using DownloadCallBack = std::function<void(T)>;

class InstallApkView : public engine::Component {
 public:
  InstallApkView() = default;
  InstallApkView(const InstallApkView&) = default;

  engine::Ref<ui::Slider> downloadProgressSlider;
  engine::Ref<ui::Text> downloadProgressText;
  engine::Ref<ui::Button> btnStall;
  android::JavaObject installApkUtils;
  std::string packageName = "com.example.installapk";

  // Registers the component type "InstallApkView" (with the UI types) for documents.
  static void RegisterType();

  void ShowUI(const std::string& URL);
  void InstallApk(const std::string& filePath);
  void DownloadFileFromServer(const std::string& URL);
  void SetIsDone(const std::string& fileName, const std::string& pathUrl);
  // Moves the completed download `downloaded` to savePath/fileName (creating the folder), then
  // calls the handler with the file's path. False, with the error logged, when it cannot.
  bool SavaFile(const std::filesystem::path& downloaded, const std::string& savePath,
                const std::string& fileName, const DownloadCallBack<std::string>& downloadCallBack);

  // "45.7%" for 0.4567: p x 1000 rounded half to even, over 10, in the general format.
  static std::string FormatProgress(float p);
  // The stored name of the package at `URL`: its text after the last "/" (query included);
  // nothing when that is empty, "." or "..", or holds a "\" or a NUL.
  static std::optional<std::string> FileNameOf(const std::string& URL);

 protected:
  void OnCreate() override;
  void OnFirstEnable() override;
  void OnDestroyed() override;

 private:
  engine::Routine DownloadRoutine(std::string URL, std::string fileName,
                                  DownloadCallBack<std::string> onDownloaded);
  void ShowFailure();
  void CallUtils(const char* method, const android::Args& args = {});
};

}  // namespace korvo
