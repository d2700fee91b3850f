#pragma once
// The boot screen: tips line, progress bar with its percentage, version line, start button, the
// in-app APK installer view and the user-agreement panel. It starts the SDK facade, holds the
// start-up gate (CheckAutoStart: lets the boot go on once, when both the version record and the
// SDK-ready signal are in), checks the installed app against the record, and either updates the
// app or hands over to the package updater. Its update-finish routine loads the game logic.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "startup/GameSdk.h"
#include "startup/InstallApkView.h"

namespace korvo {

class BootState;
class Updater;

// An app version: two to four non-negative decimal components separated by ".".
struct AppVersionNumber {
  int32_t parts[4] = {-1, -1, -1, -1};  // -1: not given (lower than any given component)
  int count = 0;

  // Throws korvo::FormatError when `text` is not such a version.
  static AppVersionNumber Parse(const std::string& text);
  std::string ToString() const;  // the parsed dotted form ("01.2" -> "1.2")
  int Compare(const AppVersionNumber& other) const;
};

class UpdateView : public engine::Component, public IBootScreen {
 public:
  UpdateView() = default;
  UpdateView(const UpdateView&) = default;

  engine::Ref<ui::Button> buttonStart;
  engine::Ref<ui::Slider> progressBar;
  engine::Ref<ui::Text> gameTips;
  engine::Ref<ui::Text> progressText;
  engine::Ref<ui::Text> version;
  engine::Ref<InstallApkView> m_InstallApkView;
  // The agreement panel's link-text object; the boot screen does not use it itself.
  engine::Ref<engine::SceneObject> m_TextClickLink;
  engine::Ref<engine::SceneObject> _UserAgree;

  // Registers "UpdateView" and its widget references for documents.
  static void RegisterType();

  void CheckAutoStart() override;
  void OnClickUserAgree(bool b);
  void OnVersion(const std::string& ver);
  void OnProgress(float progress);
  void OnMessage(const std::string& msg);
  void OnStart();
  void OnClear();
  // The update-finish routine; the caller runs it to completion. A failing game-logic load
  // shows the failure text and ends the routine (and its callers) with the loader's error.
  engine::Routine OnUpdateFinish(bool result);
  void OnLoadSceneFinish() {}

  // The scene's package updater, which hands itself over at its first enable: the view starts
  // it and reports into its boot state.
  void SetUpdater(engine::Ref<Updater> updater) { updater_ = std::move(updater); }

  // The percentage text of a progress value: progress x 100 in single precision, rounded to two
  // decimals (ties to even), default number text, then "%".
  static std::string FormatPercent(float progress);

  // The failure text of the tips line.
  static constexpr const char* kLoadFailed = "资源加载失败";

 protected:
  void OnCreate() override;
  void OnFirstEnable() override;

 private:
  // True when the app must be updated (an update is then under way). Throws korvo::FormatError
  // when a version does not parse.
  bool CheckApkVersion(const json::Node& record);
  void StartInstall(const std::string& url);
  void SetTips(const std::string& text);
  static void SetVisible(const engine::Component* widget, bool visible);

  // The updater's boot state, while the updater exists.
  BootState* bootState() const;

  bool isAutoLoad = false;
  engine::Ref<Updater> updater_;
};

}  // namespace korvo
