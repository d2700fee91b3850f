#include "startup/Updater.h"

#include <exception>
#include <filesystem>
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
#include "startup/DefaultDeliveryQueryServices.h"
#include "startup/GameDecryptionServices.h"
#include "startup/GameQueryServices.h"
#include "startup/GameReport.h"
#include "startup/MessageBox.h"
#include "startup/RemoteServices.h"
#include "startup/StreamingAssetsDefine.h"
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

float Ratio(int64_t current, int64_t total) {
  return total > 0 ? static_cast<float>(current) / static_cast<float>(total) : 1.0f;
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
      .Field("EnableApkInstall", &Updater::EnableApkInstall);
}

void Updater::OnFirstEnable() {
  assets::AssetSystem::Initialize();
}

void Updater::OnDestroyed() {
  MessageBox::Dispose();
}

void Updater::StartUpdate(const std::string& url) {
  baseURL = url;
  if (_mode == enAssetLoadMode::Develop) _mode = enAssetLoadMode::Build;
  StartStep(InitPackage());
}

void Updater::SkipUpdate() {
  _mode = enAssetLoadMode::Local;
  StartStep(InitPackage());
}

void Updater::Quit() {
  engine::Application::Quit();
}

std::string Updater::GetDisplaySize(float downloadSpeed) {
  if (downloadSpeed >= 1048576.0f) {
    return engine::FormatFixed(static_cast<double>(downloadSpeed / 1048576.0f), 1) + "MB";
  }
  if (downloadSpeed >= 1024.0f) {
    return engine::FormatFixed(static_cast<double>(downloadSpeed / 1024.0f), 1) + "KB";
  }
  return engine::FormatFixed(static_cast<double>(downloadSpeed), 1) + "B";
}

void Updater::StartStep(engine::Routine routine) {
  if (failed_) return;
  StartRoutine(std::move(routine));
}

UpdateView* Updater::FindView() {
  return engine::FindObjectOfType<UpdateView>();
}

void Updater::SetTips(UpdateView* view, const std::string& text) {
  if (view && view->gameTips) view->gameTips->SetText(text);
}

void Updater::FailUpdate() {
  if (failed_) return;
  failed_ = true;
  StartRoutine(RunUpdateFinish(false));
}

engine::Routine Updater::RunUpdateFinish(bool result) {
  UpdateView* view = FindView();
  if (!view) {
    engine::Console::Error("Updater: no UpdateView in the boot scene");
    co_return;
  }
  co_await view->OnUpdateFinish(result);
}

// Package initialisation --------------------------------------------------------------------

engine::Routine Updater::InitPackage() {
  Report(enGameInitReportType::dlc_start, "初始化资源包");
  assets::AssetSystem::Initialize();
  package_ = assets::AssetSystem::TryGetPackage(mainPackageName);
  if (!package_) {
    package_ = assets::AssetSystem::CreatePackage(mainPackageName);
    if (package_) assets::AssetSystem::SetDefaultPackage(package_);
  }
  if (!package_) {
    FailUpdate();
    co_return;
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
      init = package_->InitializeAsync(p);
      break;
    }
  }
  co_await init;

  if (package_->InitializeStatus() != assets::OperationStatus::Succeed) {
    engine::Console::Warning(init->Error());
    FailUpdate();
    co_return;
  }
  StartStep(UpdateVersion());
}

// Version -----------------------------------------------------------------------------------

engine::Routine Updater::UpdateVersion() {
  SetTips(FindView(), "获取版本号");
  Report(enGameInitReportType::check_dlc, "检测资源包");
  auto op = package_->RequestPackageVersionAsync(true, kVersionTimeoutSeconds);
  co_await op;

  if (op->Status() != assets::OperationStatus::Succeed) {
    engine::Console::Warning(op->Error());
    FailUpdate();
    co_return;
  }
  if (UpdateView* view = FindView()) {
    view->OnVersion(op->PackageVersion());
  } else {
    // The manifest step reads the version from the global; keep it right without a screen.
    GlobalFunc::ResVersion = op->PackageVersion();
  }
  if (engine::Application::platform() == engine::Platform::Android &&
      !LocalDataMgr::GetBool(kUnpackFlagKey, false)) {
    StartStep(UnpackBuildinFiles());
  } else {
    StartStep(UpdateManifest());
  }
}

// First-run unpack --------------------------------------------------------------------------

engine::Routine Updater::UnpackBuildinFiles() {
  if (!m_unpacker) {
    m_unpacker = package_->CreateResourceUnpacker(kUnpackingMaxNumber, kUnpackFailedTryAgain);
    if (m_unpacker->Status() == assets::OperationStatus::Failed) {
      engine::Console::Warning(m_unpacker->Error());
      m_unpacker = nullptr;
    }
  }
  if (!m_unpacker) {
    GameLog::Log("UnpackerFiles 首次启动是空包？");
    StartStep(UpdateManifest());
    co_return;
  }
  if (m_unpacker->TotalDownloadCount() == 0) {
    StartStep(UpdateManifest());
    co_return;
  }

  engine::Ref<Updater> self(this);
  m_unpacker->OnDownloadProgress = [self](int /*totalCount*/, int /*currentCount*/,
                                          int64_t totalBytes, int64_t currentBytes) {
    if (!self || self->failed_) return;  // the failure text stays
    UpdateView* view = FindView();
    SetTips(view, "首次进入游戏解压文件（不占流量）");
    if (view) view->OnProgress(Ratio(currentBytes, totalBytes));
  };
  m_unpacker->OnDownloadError = [self](const std::string& fileName, const std::string& /*error*/) {
    GameLog::Error("解压文件错误 " + fileName);
    if (self) self->FailUpdate();
  };
  m_unpacker->BeginDownload();
  auto unpacker = m_unpacker;
  co_await unpacker;

  if (unpacker->Status() != assets::OperationStatus::Succeed) {
    FailUpdate();
    co_return;
  }
  LocalDataMgr::SetBool(kUnpackFlagKey, true);
  StartStep(UpdateManifest());
}

// Manifest ----------------------------------------------------------------------------------

engine::Routine Updater::UpdateManifest() {
  SetTips(FindView(), "获取资源列表");
  auto op =
      package_->UpdatePackageManifestAsync(GlobalFunc::ResVersion, true, kManifestTimeoutSeconds);
  co_await op;

  if (op->Status() != assets::OperationStatus::Succeed) {
    engine::Console::Warning(op->Error());
    FailUpdate();
    co_return;
  }
  CreateDownloader();
}

void Updater::CreateDownloader() {
  m_downloader = package_->CreateResourceDownloader(kDownloadingMaxNumber, kDownloadFailedTryAgain);
  if (m_downloader->TotalDownloadCount() == 0) {
    StartStep(Finish());
    return;
  }

  Report(enGameInitReportType::dlc_update, "需要更新资源");
  const int64_t totalBytes = m_downloader->TotalDownloadBytes();
  const std::string totalText = GetDisplaySize(static_cast<float>(totalBytes));
  SetTips(FindView(), "更新资源包：" + totalText);

  if (engine::Application::internetReachability() !=
          engine::NetworkReachability::ViaLocalAreaNetwork &&
      totalBytes > kAskDownloadBytes) {
    auto box =
        MessageBox::Show("更新",
                         "更新资源数：" + std::to_string(m_downloader->TotalDownloadCount()) +
                             " 总大小：" + totalText,
                         "确定", "取消");
    engine::Ref<Updater> self(this);
    box->onComplete += [self](EventId id) {
      if (id != EventId::Ok) {
        Quit();
        return;
      }
      Report(enGameInitReportType::dlc_start_click, "手动开始更新");
      if (self) self->StartStep(self->Download());
    };
    return;
  }
  StartStep(Download());
  Report(enGameInitReportType::dlc_start_auto, "开始自动更新");
}

// Download ----------------------------------------------------------------------------------

engine::Routine Updater::Download() {
  engine::Ref<Updater> self(this);
  auto downloader = m_downloader;
  downloader->OnDownloadProgress = [self](int /*totalCount*/, int /*currentCount*/,
                                          int64_t totalBytes, int64_t currentBytes) {
    if (!self || self->failed_) return;  // the failure text stays
    UpdateView* view = FindView();
    SetTips(view, "更新中：" + GetDisplaySize(static_cast<float>(currentBytes)) + " / " +
                      GetDisplaySize(static_cast<float>(totalBytes)));
    if (view) view->OnProgress(Ratio(currentBytes, totalBytes));
  };
  downloader->OnDownloadError = [self](const std::string& fileName, const std::string& /*error*/) {
    GameLog::Error("下载文件错误 " + fileName);
    if (self) self->FailUpdate();
  };
  downloader->BeginDownload();
  co_await downloader;

  if (downloader->Status() != assets::OperationStatus::Succeed) {
    FailUpdate();
    co_return;
  }
  StartStep(Finish());
}

// Finish ------------------------------------------------------------------------------------

engine::Routine Updater::Finish() {
  Report(enGameInitReportType::dlc_loaded, "资源下载结束");
  auto op = package_->ClearUnusedCacheFilesAsync();
  co_await op;  // whatever its result
  StartStep(PatchDone());
}

engine::Routine Updater::PatchDone() {
  UpdateView* view = FindView();
  if (view) view->OnProgress(1.0f);
  SetTips(view, "资源检测完成");
  Report(enGameInitReportType::dlc_end, "资源加载结束");

  if (!view) {
    engine::Console::Error("Updater: no UpdateView in the boot scene");
    co_return;
  }
  // A loader failure ends this routine here (the boot screen has shown it).
  co_await view->OnUpdateFinish(true);

  SetTips(FindView(), "游戏模块初始化");
  auto scene = package_->LoadSceneAsync(gameScene, assets::SceneLoadMode::Single, false, 100);
  co_await scene;
}

}  // namespace korvo
