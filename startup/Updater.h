#pragma once
// Brings the asset package "Main" up to date and hands over to the game: initialises the package
// with the adapters, asks the CDN for the package version, unpacks the built-in files on the
// first Android run, fetches the manifest, downloads what is missing (asking first for a large
// download off the local network), removes cache files the manifest no longer lists, lets the
// boot screen load the game logic, then loads the login scene. Each step is a routine started by
// the previous one and shows its state on the boot screen; any failing step shows the failure
// text once and ends the chain. Main thread only.
//
// Folders: the cache is "<persistent data>/AssetCache", the built-in files are
// "<streaming assets>/BuildinFiles" (StreamingAssetsDefine::RootFolderName), and the editor
// simulation (Develop) reads the content folder "<streaming assets>/Content".

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"
#include "startup/enAssetLoadMode.h"

namespace assets {
class Package;
class ResourceDownloaderOperation;
class ResourceUnpackerOperation;
}  // namespace assets

namespace korvo {

class UpdateView;

class Updater : public engine::Component {
 public:
  Updater() = default;
  Updater(const Updater&) = default;
  ~Updater() override;

  std::string gameScene = "Assets/HotUpdateResources/Scene/Login";
  std::string mainPackageName = "Main";
  enAssetLoadMode _mode = enAssetLoadMode::Develop;
  bool EnableApkInstall = true;
  std::string baseURL;
  std::shared_ptr<assets::ResourceDownloaderOperation> m_downloader;
  std::shared_ptr<assets::ResourceUnpackerOperation> m_unpacker;

  // The stored bool that marks the built-in files as unpacked (Android, first run).
  static constexpr const char* kUnpackFlagKey = "__buildin_unpacked__";
  // Downloads larger than this ask first when the device is off the local network.
  static constexpr int64_t kAskDownloadBytes = 3145728;

  // Registers "Updater" and its authored fields for documents.
  static void RegisterType();

  void StartUpdate(const std::string& url);
  void SkipUpdate();
  static void Quit();
  // "3.0MB", "1.5KB", "100.0B" for a byte count.
  static std::string GetDisplaySize(float downloadSpeed);

  // Whether the update has failed in this run (the failure path has run).
  bool failedForTest() const { return failed_; }

 protected:
  void OnFirstEnable() override;
  void OnDestroyed() override;

 private:
  engine::Routine InitPackage();
  engine::Routine UpdateVersion();
  engine::Routine UnpackBuildinFiles();
  engine::Routine UpdateManifest();
  void CreateDownloader();
  engine::Routine Download();
  engine::Routine Finish();
  engine::Routine PatchDone();
  engine::Routine RunUpdateFinish(bool result);

  // Runs the boot screen's update-finish routine with false, once per run.
  void FailUpdate();
  void StartStep(engine::Routine routine);
  static UpdateView* FindView();
  static void SetTips(UpdateView* view, const std::string& text);

  assets::Package* package_ = nullptr;
  bool failed_ = false;
};

}  // namespace korvo
