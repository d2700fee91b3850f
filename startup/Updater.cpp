#include "startup/Updater.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/GameLog.h"
#include "core/GlobalFunc.h"
#include "core/LocalDataMgr.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Handles.h"
#include "platform/assets/Package.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"
#include "startup/GameReport.h"
#include "startup/GameSdk.h"
#include "startup/MessageBox.h"
#include "startup/PackageAdapters.h"
#include "startup/PackageDefines.h"
#include "startup/UpdateView.h"

namespace korvo {
namespace {

namespace fs = std::filesystem;

constexpr int kVersionTimeoutSeconds = 60;
constexpr int kManifestTimeoutSeconds = 30;
constexpr int kUnpackingMaxNumber = 32;
constexpr int kUnpackFailedTryAgain = 2;
constexpr int kDownloadingMaxNumber = 10;
constexpr int kDownloadFailedTryAgain = 3;

void Report(enGameInitReportType id, const char* name) {
  GameReport::Instance().GameInitReport(id, std::string(name), 0);
}

// 512 of 2048 bytes gives 0.25. A total of zero counts as complete, which also avoids the
// division.
float Ratio(int64_t current, int64_t total) {
  return total > 0 ? static_cast<float>(current) / static_cast<float>(total) : 1.0f;
}

// The choice made in a dialog, awaited by the routine that asked.
struct DialogAnswer {
  // Empty until a button is pressed. Awaiting this instead of the box ends the wait only on a
  // choice: a box closed without one drops its handler and leaves id empty.
  std::optional<EventId> id;
  bool IsDone() const { return id.has_value(); }
};

std::string UnpackTips(int64_t /*totalBytes*/, int64_t /*currentBytes*/) {
  return "首次进入游戏解压文件（不占流量）";
}
std::string DownloadTips(int64_t totalBytes, int64_t currentBytes) {
  return "更新中：" + Updater::GetDisplaySize(static_cast<float>(currentBytes)) + " / " +
         Updater::GetDisplaySize(static_cast<float>(totalBytes));
}

// The package's built-in folder and cache root, below the app's folders.
fs::path BuildinRoot() {
  return engine::Application::streamingAssetsPath() / StreamingAssetsDefine::RootFolderName;
}
fs::path CacheRoot() {
  return engine::Application::persistentDataPath() / "AssetCache";
}
fs::path ContentRoot() {
  return engine::Application::streamingAssetsPath() / "Content";
}

}  // namespace

Updater::~Updater() = default;

void Updater::RegisterType() {
  engine::TypeRegistry::Register<Updater>("Updater")
      .Field("gameScene", &Updater::gameScene)
      .Field("mainPackageName", &Updater::mainPackageName)
      .Field("_mode", &Updater::_mode)
      .Field("EnableApkInstall", &Updater::EnableApkInstall)
      .Field("manifestPublicKey", &Updater::manifestPublicKey);
}

void Updater::OnFirstEnable() {
  assets::AssetSystem::Initialize();
  view_ = engine::Ref<UpdateView>(engine::FindObjectOfType<UpdateView>());
  if (view_) view_->SetUpdater(engine::Ref<Updater>(this));
  if (GameSdk* sdk = GameSdk::Instance().Get()) {
    sdk->SetBootScene(engine::Ref<engine::Component>(view_.Get()), engine::Ref<Updater>(this));
  }
}

void Updater::OnDestroyed() {
  MessageBox::Dispose();
}

// Stores the address before the routine starts, because InitPackage hands it to the remote
// services. Develop is switched to Build, the mode whose parameters carry that address.
void Updater::StartUpdate(const std::string& url) {
  baseURL = url;
  if (_mode == enAssetLoadMode::Develop) _mode = enAssetLoadMode::Build;
  StartRoutine(RunUpdate());
}

// Runs the same chain in Local mode, whose parameters take no address and no cache folder, so
// baseURL is left alone.
void Updater::SkipUpdate() {
  _mode = enAssetLoadMode::Local;
  StartRoutine(RunUpdate());
}

void Updater::Quit() {
  engine::Application::Quit();
}

// Picks the unit by the unrounded size and prints one decimal: 1536 gives "1.5KB", 1023 stays
// "1023.0B", and exactly 1048576 gives "1.0MB".
std::string Updater::GetDisplaySize(float downloadSpeed) {
  if (downloadSpeed >= 1048576.0f) {
    return engine::FormatFixed(static_cast<double>(downloadSpeed / 1048576.0f), 1) + "MB";
  }
  if (downloadSpeed >= 1024.0f) {
    return engine::FormatFixed(static_cast<double>(downloadSpeed / 1024.0f), 1) + "KB";
  }
  return engine::FormatFixed(static_cast<double>(downloadSpeed), 1) + "B";
}

// The chain -----------------------------------------------------------------------------------

engine::Routine Updater::RunUpdate() {
  try {
    co_await InitPackage();
    if (stopped_) co_return;
    co_await UpdateVersion();
    if (stopped_) co_return;
    if (ShouldUnpack()) {
      co_await UnpackBuildinFiles();
      if (stopped_) co_return;
    }
    co_await UpdateManifest();
    if (stopped_) co_return;
    co_await Download();
    if (stopped_) co_return;
    co_await Finish();
    co_await PatchDone();
  } catch (const std::exception& e) {
    // The logic loader's error, mostly: it ends the chain (and is logged by the engine).
    bootState_->Fail(e.what());
    throw;
  }
}

// True on Android until an unpack has succeeded, as only that sets the flag; a failed unpack is
// therefore tried again at the next start.
bool Updater::ShouldUnpack() const {
  return engine::Application::platform() == engine::Platform::Android &&
         !LocalDataMgr::GetBool(kUnpackFlagKey, false);
}

// Shared by unpack and download. The callbacks are attached before BeginDownload so that no early
// report is missed, and they test self because the operation may outlast this component.
void Updater::BeginTransfer(assets::ResourceDownloaderOperation& op, TransferTips tips,
                            const char* fileError) {
  engine::Ref<Updater> self(this);
  op.OnDownloadProgress = [self, tips](int /*totalCount*/, int /*currentCount*/, int64_t totalBytes,
                                       int64_t currentBytes) {
    if (!self || self->failed_) return;  // the failure text stays
    self->SetTips(tips(totalBytes, currentBytes));
    self->SetProgress(Ratio(currentBytes, totalBytes));
  };
  // Fails the update at the first bad file, while the operation may still be running. The step
  // awaiting it then sees the unsuccessful status and calls FailUpdate again, which has no further
  // effect.
  op.OnDownloadError = [self, fileError](const std::string& fileName, const std::string& error) {
    GameLog::Error(fileError + fileName);
    if (self) self->FailUpdate(fileError + fileName + ": " + error);
  };
  op.BeginDownload();
}

// Stops the chain and publishes the reason. It can be called repeatedly: the first reason is kept
// and the failure text is requested once.
void Updater::FailUpdate(std::string reason) {
  stopped_ = true;
  if (failed_) return;
  failed_ = true;
  bootState_->Fail(std::move(reason));
  // A separate routine, because this function is also called from plain callbacks, which cannot
  // await.
  StartRoutine(RunUpdateFinish(false));
}

engine::Routine Updater::RunUpdateFinish(bool result) {
  if (!view_) {
    engine::Console::Error("Updater: no UpdateView in the boot scene");
    co_return;
  }
  co_await view_->OnUpdateFinish(result);
}

void Updater::SetTips(const std::string& text) {
  if (view_ && view_->gameTips) view_->gameTips->SetText(text);
}

void Updater::SetProgress(float progress) {
  if (view_) view_->OnProgress(progress);
}

// Package initialisation ----------------------------------------------------------------------

engine::Routine Updater::InitPackage() {
  Report(enGameInitReportType::dlc_start, "初始化资源包");
  assets::AssetSystem::Initialize();
  package_ = assets::AssetSystem::TryGetPackage(mainPackageName);
  if (!package_) {
    package_ = assets::AssetSystem::CreatePackage(mainPackageName);
    if (package_) assets::AssetSystem::SetDefaultPackage(package_);
  }
  if (!package_) {
    FailUpdate("no asset package " + mainPackageName);
    co_return;
  }

  // A key that does not load fails the boot: running unauthenticated instead would defeat it.
  std::shared_ptr<const assets::ManifestKey> key;
  if (!manifestPublicKey.empty() && _mode != enAssetLoadMode::Develop) {
    auto loaded = assets::ManifestKey::Load(manifestPublicKey);
    if (!loaded) {
      engine::Console::Warning(loaded.error());
      FailUpdate("package initialisation: " + loaded.error());
      co_return;
    }
    key = loaded.value();
  }

  std::shared_ptr<assets::AsyncOperation> init;
  switch (_mode) {
    case enAssetLoadMode::Develop: {
      assets::EditorSimulateParameters p;
      p.contentRoot = ContentRoot();
      init = package_->InitializeAsync(p);
      break;
    }
    case enAssetLoadMode::Local: {
      assets::OfflineParameters p;
      p.buildinRoot = BuildinRoot();
      p.decryptionServices = std::make_shared<GameDecryptionServices>();
      p.manifestKey = key;
      init = package_->InitializeAsync(p);
      break;
    }
    case enAssetLoadMode::Build: {
      assets::HostedParameters p;
      p.buildinRoot = BuildinRoot();
      p.cacheRoot = CacheRoot();
      p.decryptionServices = std::make_shared<GameDecryptionServices>();
      p.buildinQueryServices = std::make_shared<GameQueryServices>();
      p.deliveryQueryServices = std::make_shared<DefaultDeliveryQueryServices>();
      p.remoteServices = std::make_shared<RemoteServices>(baseURL, baseURL);
      p.manifestKey = key;
      init = package_->InitializeAsync(p);
      break;
    }
  }
  co_await init;

  if (package_->InitializeStatus() != assets::OperationStatus::Succeed) {
    engine::Console::Warning(init->Error());
    FailUpdate("package initialisation: " + init->Error());
  }
}

// Version -------------------------------------------------------------------------------------

engine::Routine Updater::UpdateVersion() {
  SetTips("获取版本号");
  Report(enGameInitReportType::check_dlc, "检测资源包");
  auto op = package_->RequestPackageVersionAsync(true, kVersionTimeoutSeconds);
  co_await op;

  if (op->Status() != assets::OperationStatus::Succeed) {
    engine::Console::Warning(op->Error());
    FailUpdate("package version: " + op->Error());
    co_return;
  }
  // OnVersion stores the version in GlobalFunc::ResVersion as well as showing it, so both branches
  // leave the global ready for UpdateManifest.
  if (view_) {
    view_->OnVersion(op->PackageVersion());
  } else {
    // The manifest step reads the version from the global; keep it right without a screen.
    GlobalFunc::ResVersion = op->PackageVersion();
  }
}

// First-run unpack ----------------------------------------------------------------------------

engine::Routine Updater::UnpackBuildinFiles() {
  // An unpacker that cannot be created, or has failed at once, counts as nothing to unpack: the
  // chain goes on and the flag stays unset.
  if (!m_unpacker) {
    m_unpacker = package_->CreateResourceUnpacker(kUnpackingMaxNumber, kUnpackFailedTryAgain);
    if (m_unpacker->Status() == assets::OperationStatus::Failed) {
      engine::Console::Warning(m_unpacker->Error());
      m_unpacker = nullptr;
    }
  }
  if (!m_unpacker) {
    GameLog::Log("UnpackerFiles 首次启动是空包？");
    co_return;
  }
  auto unpacker = m_unpacker;
  if (unpacker->TotalDownloadCount() == 0) co_return;  // the flag stays unset

  BeginTransfer(*unpacker, UnpackTips, "解压文件错误 ");
  co_await unpacker;

  if (unpacker->Status() != assets::OperationStatus::Succeed) {
    FailUpdate("unpack: " + unpacker->Error());
    co_return;
  }
  // Written only after full success, so an interrupted unpack does not count as done.
  LocalDataMgr::SetBool(kUnpackFlagKey, true);
}

// Manifest ------------------------------------------------------------------------------------

engine::Routine Updater::UpdateManifest() {
  // Needs UpdateVersion to have run, since until then the global holds the "0" that UpdateView
  // stored at its first enable.
  SetTips("获取资源列表");
  SetProgress(0);  // an unpack left the bar full; the list is a new step
  auto op =
      package_->UpdatePackageManifestAsync(GlobalFunc::ResVersion, true, kManifestTimeoutSeconds);
  co_await op;

  if (op->Status() != assets::OperationStatus::Succeed) {
    engine::Console::Warning(op->Error());
    FailUpdate("package manifest: " + op->Error());
  }
}

// Download ------------------------------------------------------------------------------------

engine::Routine Updater::Download() {
  // Created after the manifest step, so the files to fetch are worked out from the new list.
  m_downloader = package_->CreateResourceDownloader(kDownloadingMaxNumber, kDownloadFailedTryAgain);
  auto downloader = m_downloader;
  // With nothing to fetch this step ends quietly and RunUpdate goes on to Finish, as stopped_ is
  // not set.
  if (downloader->TotalDownloadCount() == 0) co_return;  // no reports 12 to 14

  Report(enGameInitReportType::dlc_update, "需要更新资源");
  const int64_t totalBytes = downloader->TotalDownloadBytes();
  const std::string totalText = GetDisplaySize(static_cast<float>(totalBytes));
  SetTips("更新资源包：" + totalText);

  // Asks only when both hold: the device is off the local network and the size is above the limit.
  // A size exactly at the limit starts without a dialog.
  const bool ask = engine::Application::internetReachability() !=
                       engine::NetworkReachability::ViaLocalAreaNetwork &&
                   totalBytes > kAskDownloadBytes;
  if (ask) {
    auto box = MessageBox::Show(
        "更新",
        "更新资源数：" + std::to_string(downloader->TotalDownloadCount()) + " 总大小：" + totalText,
        "确定", "取消");
    // Shared by the handler and this routine, so the answer stays valid whichever of them ends
    // first.
    auto answer = std::make_shared<DialogAnswer>();
    box->onComplete += [answer](EventId id) {
      answer->id = id;
      if (id != EventId::Ok) {
        Quit();
        return;
      }
      Report(enGameInitReportType::dlc_start_click, "手动开始更新");
    };
    co_await answer;
    // A refusal sets stopped_ but not failed_: the chain ends without publishing a failure or
    // showing the failure text.
    if (answer->id != EventId::Ok) {
      stopped_ = true;  // the app quits
      co_return;
    }
  }
  BeginTransfer(*downloader, DownloadTips, "下载文件错误 ");
  // The manual start was already reported by the dialog handler, so each download gets one of the
  // two reports.
  if (!ask) Report(enGameInitReportType::dlc_start_auto, "开始自动更新");
  co_await downloader;

  // A file error has failed the update already; this covers an end without one.
  if (downloader->Status() != assets::OperationStatus::Succeed)
    FailUpdate("download: " + downloader->Error());
}

// Finish --------------------------------------------------------------------------------------

engine::Routine Updater::Finish() {
  // Clean-up is optional: a failure here neither stops the chain nor is reported.
  Report(enGameInitReportType::dlc_loaded, "资源下载结束");
  auto op = package_->ClearUnusedCacheFilesAsync();
  co_await op;  // whatever its result
}

engine::Routine Updater::PatchDone() {
  // Sets the bar to full even when nothing was downloaded, as UpdateManifest had put it back to 0.
  SetProgress(1.0f);
  SetTips("资源检测完成");
  Report(enGameInitReportType::dlc_end, "资源加载结束");

  if (!view_) {
    engine::Console::Error("Updater: no UpdateView in the boot scene");
    bootState_->Fail("no UpdateView in the boot scene");
    co_return;
  }
  // The logic loader publishes that the logic is loaded; its failure ends this routine here.
  co_await view_->OnUpdateFinish(true);

  SetTips("游戏模块初始化");
  auto scene = package_->LoadSceneAsync(gameScene, assets::SceneLoadMode::Single, false, 100);
  // The load replaces the boot scene, and this component with it, so the end is published from
  // the operation's completion.
  scene->AddCompleted([state = bootState_.shared()](assets::AsyncOperation& op) {
    if (op.Status() == assets::OperationStatus::Succeed) state->SetGameSceneLoaded();
  });
  co_await scene;

  if (scene->Status() != assets::OperationStatus::Succeed) {
    engine::Console::Error("Updater: the login scene did not load: " + scene->Error());
    // Reached only if this component survived the load. The chain is over by now, so the call
    // serves to publish the reason and show the failure text.
    FailUpdate("login scene: " + scene->Error());
  }
}

}  // namespace korvo
