#pragma once
// Brings the asset package "Main" up to date and hands over to the game: initialises the package
// with the adapters, asks the CDN for the package version, unpacks the built-in files on the
// first Android run, fetches the manifest, downloads what is missing (asking first for a large
// download off the local network), removes cache files the manifest no longer lists, lets the
// boot screen load the game logic, then loads the login scene. One routine (RunUpdate) awaits
// each step's routine in turn; every step shows its state on the boot screen, and a failing step
// shows the failure text once and ends the chain. How the boot ended is published in the
// updater's BootState. At its first enable it finds the scene's boot screen once and hands
// itself over to it and to the SDK facade, which report into its boot state. Main thread only.
//
// Folders: the cache is "<persistent data>/AssetCache", the built-in files are
// "<streaming assets>/BuildinFiles" (StreamingAssetsDefine::RootFolderName), and the editor
// simulation (Develop) reads the content folder "<streaming assets>/Content".

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "startup/BootState.h"
#include "startup/PackageDefines.h"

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
  // The publisher's public key (PEM text or the path of a PEM file) that package manifests must
  // be signed with; empty: manifests are not authenticated (local development only).
  std::string manifestPublicKey;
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

  // How the boot ended so far. The boot screen and the logic loader publish into it too; keep
  // the shared pointer to read the end after the boot scene was unloaded.
  BootState& bootState() const { return *bootState_; }
  const std::shared_ptr<BootState>& sharedBootState() const { return bootState_.shared(); }

 protected:
  void OnFirstEnable() override;
  void OnDestroyed() override;

 private:
  // The whole update, one step after the other; each step ends early by failing the update.
  engine::Routine RunUpdate();
  engine::Routine InitPackage();
  engine::Routine UpdateVersion();
  engine::Routine UnpackBuildinFiles();
  engine::Routine UpdateManifest();
  engine::Routine Download();
  engine::Routine Finish();
  engine::Routine PatchDone();

  bool ShouldUnpack() const;
  // Shows a transfer's progress as `tips` and the byte ratio, and fails the update when a file
  // has failed all its tries (logged as `fileError` + the file name); then begins it.
  using TransferTips = std::string (*)(int64_t totalBytes, int64_t currentBytes);
  void BeginTransfer(assets::ResourceDownloaderOperation& op, TransferTips tips,
                     const char* fileError);
  // Publishes the failure and runs the boot screen's update-finish routine with false, once per
  // run; the chain stops at its next step.
  void FailUpdate(std::string reason);
  engine::Routine RunUpdateFinish(bool result);
  void SetTips(const std::string& text);
  void SetProgress(float progress);

  assets::Package* package_ = nullptr;
  engine::Ref<UpdateView> view_;  // the boot screen, found once at the first enable
  bool stopped_ = false;          // the chain goes no further (failed, or the user declined)
  bool failed_ = false;           // the failure path has run
  OwnedBootState bootState_;
};

}  // namespace korvo
