#include "platform/assets/HostedOperations.h"

#include <algorithm>
#include <cctype>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/FileCache.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/Package.h"
#include "platform/assets/TransferLoop.h"
#include "platform/engine/Console.h"

namespace assets {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxVersionBytes = 4096;
constexpr size_t kMaxHashBytes = 4096;
constexpr size_t kMaxManifestBytes = 256u << 20;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsHexMd5(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::chrono::milliseconds Remaining(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// The time stamp appended against caches: 100 ns ticks of the wall clock.
std::string TimeTicks() {
  static int64_t last = 0;
  int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() /
                  100;
  last = std::max(last + 1, ticks);  // distinct per request
  return std::to_string(last);
}

// The URL of a package file from the remote services; empty (and `error`) when they fail.
std::string RemoteUrl(IRemoteServices* remote, const std::string& fileName, bool fallback,
                      std::string* error) {
  if (!remote) {
    *error = "No remote services are set.";
    return {};
  }
  try {
    std::string url =
        fallback ? remote->GetRemoteFallbackURL(fileName) : remote->GetRemoteMainURL(fileName);
    if (url.empty()) *error = "No URL for " + fileName;
    return url;
  } catch (const std::exception& e) {
    *error = std::string("Remote services failed : ") + e.what();
    return {};
  }
}

}  // namespace

// ---- version request --------------------------------------------------------------------

RequestPackageVersionOperation::RequestPackageVersionOperation(std::weak_ptr<Package> package,
                                                               bool appendTimeTicks,
                                                               int timeoutSeconds)
    : package_(std::move(package)),
      appendTimeTicks_(appendTimeTicks),
      deadline_(Clock::now() + std::chrono::seconds(std::max(0, timeoutSeconds))) {}

RequestPackageVersionOperation::~RequestPackageVersionOperation() {
  OnAbort();
}

void RequestPackageVersionOperation::OnStart() {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  if (!p->IsHosted() || p->InitializeStatus() != OperationStatus::Succeed)
    return Finish(OperationStatus::Failed,
                  "Asset package " + p->PackageName() + " is not initialized in hosted mode.");
  Attempt(false);
}

void RequestPackageVersionOperation::Attempt(bool fallback) {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  std::string error;
  std::string url = RemoteUrl(p->hosted_->remoteServices.get(), VersionFileName(p->PackageName()),
                              fallback, &error);
  if (url.empty()) return Finish(OperationStatus::Failed, error);
  if (appendTimeTicks_) url += (url.find('?') == std::string::npos ? "?t=" : "&t=") + TimeTicks();
  auto left = Remaining(deadline_);
  if (left.count() <= 0)
    return Finish(OperationStatus::Failed, "Request package version timed out : " + url);
  std::weak_ptr<AsyncOperation> weak = weak_from_this();
  transfer_ = AssetSystem::Transfers().FetchText(
      url, left, kMaxVersionBytes, [weak, fallback](const TransferResult& r) {
        auto self = std::static_pointer_cast<RequestPackageVersionOperation>(weak.lock());
        if (!self) return;
        self->transfer_ = 0;
        if (!r.ok) {
          if (!fallback && Remaining(self->deadline_).count() > 0) return self->Attempt(true);
          return self->Finish(OperationStatus::Failed,
                              "Failed to request package version : " + r.error);
        }
        std::string version = Trim(r.body);
        if (!IsSafeNamePart(version))
          return self->Finish(OperationStatus::Failed, "Invalid package version : " + version);
        self->version_ = version;
        self->Finish(OperationStatus::Succeed);
      });
}

void RequestPackageVersionOperation::OnUpdate() {
  // The transfer has its own time-out; this covers a stop of the frame loop's pumping.
  if (Clock::now() > deadline_ + std::chrono::seconds(2)) {
    OnAbort();
    Finish(OperationStatus::Failed, "Request package version timed out.");
  }
}

void RequestPackageVersionOperation::OnAbort() {
  if (transfer_ != 0)
    if (TransferLoop* loop = AssetSystem::TransfersIfAny()) loop->Cancel(transfer_);
  transfer_ = 0;
}

// ---- manifest update --------------------------------------------------------------------

UpdatePackageManifestOperation::UpdatePackageManifestOperation(std::weak_ptr<Package> package,
                                                               std::string version,
                                                               bool autoSaveVersion,
                                                               int timeoutSeconds)
    : package_(std::move(package)),
      version_(std::move(version)),
      autoSave_(autoSaveVersion),
      deadline_(Clock::now() + std::chrono::seconds(std::max(0, timeoutSeconds))) {}

UpdatePackageManifestOperation::~UpdatePackageManifestOperation() {
  OnAbort();
}

void UpdatePackageManifestOperation::OnStart() {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  if (!p->IsHosted() || p->InitializeStatus() != OperationStatus::Succeed)
    return Finish(OperationStatus::Failed,
                  "Asset package " + p->PackageName() + " is not initialized in hosted mode.");
  if (!IsSafeNamePart(version_))
    return Finish(OperationStatus::Failed, "Invalid package version : " + version_);
  Fetch(ManifestHashFileName(p->PackageName(), version_), kMaxHashBytes, false,
        [this](std::string text) { OnHash(std::move(text)); });
}

void UpdatePackageManifestOperation::Fetch(const std::string& fileName, size_t maxBytes,
                                           bool fallback, std::function<void(std::string)> next) {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  std::string error;
  std::string url = RemoteUrl(p->hosted_->remoteServices.get(), fileName, fallback, &error);
  if (url.empty()) return Finish(OperationStatus::Failed, error);
  auto left = Remaining(deadline_);
  if (left.count() <= 0)
    return Finish(OperationStatus::Failed, "Update package manifest timed out : " + url);
  std::weak_ptr<AsyncOperation> weak = weak_from_this();
  transfer_ = AssetSystem::Transfers().FetchText(
      url, left, maxBytes,
      [weak, fileName, maxBytes, fallback, next = std::move(next)](const TransferResult& r) {
        auto self = std::static_pointer_cast<UpdatePackageManifestOperation>(weak.lock());
        if (!self) return;
        self->transfer_ = 0;
        if (r.ok) return next(r.body);
        if (!fallback && Remaining(self->deadline_).count() > 0)
          return self->Fetch(fileName, maxBytes, true, next);
        self->Finish(OperationStatus::Failed, "Failed to update package manifest : " + r.error);
      });
}

void UpdatePackageManifestOperation::OnHash(std::string hashText) {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  hash_ = Lower(Trim(hashText));
  if (!IsHexMd5(hash_))
    return Finish(OperationStatus::Failed, "Invalid manifest hash file of version " + version_);
  // A manifest already in the cache with this hash need not be fetched again.
  std::string cached;
  std::filesystem::path cachedPath =
      p->CacheFolder() / ManifestFileName(p->PackageName(), version_);
  if (ReadFileText(cachedPath, cached, nullptr) &&
      Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(cached.data()),
                                      cached.size())) == hash_) {
    return OnManifest(std::move(cached));
  }
  Fetch(ManifestFileName(p->PackageName(), version_), kMaxManifestBytes, false,
        [this](std::string text) { OnManifest(std::move(text)); });
}

void UpdatePackageManifestOperation::OnManifest(std::string text) {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  std::string actual =
      Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (actual != hash_)
    return Finish(OperationStatus::Failed,
                  "Manifest hash mismatch : " + ManifestFileName(p->PackageName(), version_));
  std::string error;
  auto manifest = Manifest::Parse(text, &error);
  if (!manifest) return Finish(OperationStatus::Failed, error);
  if (manifest->packageName != p->PackageName() || manifest->packageVersion != version_)
    return Finish(OperationStatus::Failed,
                  "Manifest of " + manifest->packageName + " " + manifest->packageVersion +
                      " does not match package " + p->PackageName() + " " + version_);
  // Kept next to the cached files, so the next start can load this version without the network.
  if (!WriteFileAtomic(p->CacheFolder() / ManifestFileName(p->PackageName(), version_), text,
                       &error) ||
      !WriteFileAtomic(p->CacheFolder() / ManifestHashFileName(p->PackageName(), version_), hash_,
                       &error))
    return Finish(OperationStatus::Failed, error);
  Activate(std::move(*manifest));
}

void UpdatePackageManifestOperation::Activate(Manifest manifest) {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  p->ActivateManifest(std::move(manifest));
  if (autoSave_) {
    p->pendingSaveVersion_ = version_;
    p->SavePendingVersionIfComplete();
  }
  Finish(OperationStatus::Succeed);
}

void UpdatePackageManifestOperation::OnUpdate() {
  if (Clock::now() > deadline_ + std::chrono::seconds(2)) {
    OnAbort();
    Finish(OperationStatus::Failed, "Update package manifest timed out.");
  }
}

void UpdatePackageManifestOperation::OnAbort() {
  if (transfer_ != 0)
    if (TransferLoop* loop = AssetSystem::TransfersIfAny()) loop->Cancel(transfer_);
  transfer_ = 0;
}

// ---- downloader and unpacker ------------------------------------------------------------

ResourceDownloaderOperation::ResourceDownloaderOperation(std::weak_ptr<Package> package,
                                                         std::vector<Item> items, int maxConcurrent,
                                                         int failedTryAgain, bool unpackOnly)
    : package_(std::move(package)),
      items_(std::move(items)),
      maxConcurrent_(std::max(1, maxConcurrent)),
      failedTryAgain_(std::max(0, failedTryAgain)),
      unpackOnly_(unpackOnly) {
  if (auto p = package_.lock()) cache_ = p->cache_;
  for (const Item& i : items_) totalBytes_ += static_cast<int64_t>(i.bundle.fileSize);
  tries_.assign(items_.size(), 0);
  copyTried_.assign(items_.size(), false);
}

ResourceDownloaderOperation::~ResourceDownloaderOperation() {
  StopAll();
}

int64_t ResourceDownloaderOperation::CurrentDownloadBytes() const {
  int64_t bytes = doneBytes_;
  if (TransferLoop* loop = AssetSystem::TransfersIfAny())
    for (const Slot& s : active_) bytes += loop->Received(s.transfer);
  return std::min(bytes, totalBytes_);
}

void ResourceDownloaderOperation::BeginDownload() {
  if (begun_ || IsDone()) return;
  begun_ = true;
  if (!package_.lock()) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  AssetSystem::StartOperation(shared_from_this());
}

void ResourceDownloaderOperation::CancelDownload() {
  if (IsDone()) return;
  StopAll();
  Finish(OperationStatus::Failed,
         unpackOnly_ ? "The unpack was cancelled." : "The download was cancelled.");
}

void ResourceDownloaderOperation::OnStart() {
  if (items_.empty()) return Conclude();
  if (!cache_) return Finish(OperationStatus::Failed, "The asset package has no cache.");
  Fill();
}

void ResourceDownloaderOperation::Fill() {
  while (!IsDone() && static_cast<int>(active_.size()) < maxConcurrent_) {
    size_t item;
    if (!retryQueue_.empty()) {
      item = retryQueue_.front();
      retryQueue_.erase(retryQueue_.begin());
    } else if (next_ < items_.size()) {
      item = next_++;
    } else {
      break;
    }
    StartTry(item);
  }
}

void ResourceDownloaderOperation::StartTry(size_t item) {
  auto p = package_.lock();
  if (!p) {
    StopAll();
    return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  }
  const BundleInfo& b = items_[item].bundle;
  FileTarget target{cache_->Root() / b.fileName, b.fileSize, b.fileHash};
  std::weak_ptr<AsyncOperation> weak = weak_from_this();
  auto done = [weak, item](const TransferResult& r) {
    if (auto self = std::static_pointer_cast<ResourceDownloaderOperation>(weak.lock()))
      self->OnTryDone(item, r.ok, r.error);
  };
  TransferLoop& loop = AssetSystem::Transfers();
  uint64_t id = 0;
  if (unpackOnly_ || (items_[item].buildin && !copyTried_[item])) {
    // A built-in copy that fails is followed by downloads; for the unpacker it is every try.
    if (unpackOnly_) ++tries_[item];
    copyTried_[item] = true;
    id = loop.CopyFile(p->BuildinFolder() / b.fileName, target, done);
  } else {
    bool fallback = tries_[item] % 2 == 1;  // main, fallback, main, ...
    ++tries_[item];
    std::string error;
    std::string url = RemoteUrl(p->hosted_->remoteServices.get(), b.fileName, fallback, &error);
    if (url.empty()) {
      active_.push_back({item, 0});
      return OnTryDone(item, false, error);
    }
    id = loop.FetchFile(url, target, done);
  }
  active_.push_back({item, id});
}

void ResourceDownloaderOperation::OnTryDone(size_t item, bool ok, const std::string& error) {
  auto it = std::find_if(active_.begin(), active_.end(),
                         [item](const Slot& s) { return s.item == item; });
  if (it == active_.end() || IsDone()) return;
  active_.erase(it);
  const BundleInfo& b = items_[item].bundle;
  if (ok) {
    cache_->NotePending(b);
    ++doneCount_;
    doneBytes_ += static_cast<int64_t>(b.fileSize);
  } else if (tries_[item] <= failedTryAgain_) {
    retryQueue_.push_back(item);
  } else {
    ++failedCount_;
    if (firstError_.empty()) firstError_ = b.fileName + " : " + error;
    engine::Console::Warning((unpackOnly_ ? "Failed to unpack " : "Failed to download ") +
                             b.fileName + " : " + error);
    if (OnDownloadError) OnDownloadError(b.fileName, error);
  }
  Fill();  // the freed slot goes to the next file at once
}

void ResourceDownloaderOperation::ReportProgress(bool force) {
  int64_t bytes = CurrentDownloadBytes();
  if (!force && bytes == lastReportedBytes_ && doneCount_ == lastReportedCount_) return;
  lastReportedBytes_ = bytes;
  lastReportedCount_ = doneCount_;
  if (OnDownloadProgress) OnDownloadProgress(TotalDownloadCount(), doneCount_, totalBytes_, bytes);
}

void ResourceDownloaderOperation::OnUpdate() {
  if (!active_.empty() || !retryQueue_.empty() || next_ < items_.size()) {
    ReportProgress(false);
    return;
  }
  Conclude();
}

void ResourceDownloaderOperation::Conclude() {
  if (IsDone()) return;
  auto self = shared_from_this();  // callbacks below may drop the last owner
  ReportProgress(lastReportedCount_ != doneCount_ || lastReportedBytes_ != doneBytes_);
  if (IsDone()) return;
  // What did arrive is made durable and recorded either way (the next start resumes from it),
  // and the version is saved after that, if it is complete.
  if (auto p = package_.lock(); p && cache_) {
    auto commit = std::make_shared<CacheCommitOperation>(package_);
    commit->SetOwner(p.get());
    p->pendingCommit_ = commit;
    AssetSystem::StartOperation(commit);
  }
  if (failedCount_ > 0) {
    return Finish(OperationStatus::Failed,
                  std::string(unpackOnly_ ? "Failed to unpack " : "Failed to download ") +
                      std::to_string(failedCount_) + " file(s) : " + firstError_);
  }
  Finish(OperationStatus::Succeed);
}

void ResourceDownloaderOperation::StopAll() {
  TransferLoop* loop = AssetSystem::TransfersIfAny();
  for (const Slot& s : active_)
    if (loop && s.transfer) loop->Cancel(s.transfer);
  active_.clear();
  retryQueue_.clear();
  next_ = items_.size();
}

void ResourceDownloaderOperation::OnAbort() {
  StopAll();
}

// ---- cache commit -----------------------------------------------------------------------

CacheCommitOperation::CacheCommitOperation(std::weak_ptr<Package> package)
    : package_(std::move(package)) {
  if (auto p = package_.lock()) cache_ = p->cache_;
}

CacheCommitOperation::~CacheCommitOperation() {
  OnAbort();
}

void CacheCommitOperation::OnStart() {
  if (!cache_) return Finish(OperationStatus::Failed, "The asset package has no cache.");
  files_ = cache_->PendingFiles();
  std::filesystem::path root = cache_->Root();
  flush_ = std::async(std::launch::async, [root] { return SyncFileSystemOf(root); });
}

void CacheCommitOperation::OnUpdate() {
  if (flush_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  if (!flush_.get()) return Finish(OperationStatus::Failed, "Cannot flush the cache folder.");
  cache_->MarkDurable(files_);
  std::string error;
  if (!cache_->WriteRecord(&error)) return Finish(OperationStatus::Failed, error);
  if (auto p = package_.lock()) p->SavePendingVersionIfComplete();
  Finish(OperationStatus::Succeed);
}

void CacheCommitOperation::OnAbort() {
  if (flush_.valid()) flush_.wait();  // the flush thread ends before this operation
}

void CacheCommitOperation::OnWaitForAsyncComplete() {
  if (flush_.valid()) flush_.wait();
  OnUpdate();
}

// ---- cache clean-up ---------------------------------------------------------------------

void ClearUnusedCacheFilesOperation::OnUpdate() {
  auto p = package_.lock();
  if (!p) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
  if (!p->IsHosted() || !p->manifest_) return Finish(OperationStatus::Succeed);
  // A commit still running may be about to save the active version as current; deciding before
  // it ends would keep the previous version's files for another run.
  if (auto commit = p->pendingCommit_.lock(); commit && !commit->IsDone()) return;
  std::set<std::string> keep{p->manifest_->packageVersion};
  if (!p->savedVersion_.empty()) keep.insert(p->savedVersion_);
  if (!p->pendingSaveVersion_.empty()) keep.insert(p->pendingSaveVersion_);
  // While the saved version is not the active one (its update is not complete yet), the saved
  // version's files stay too: the next start loads it.
  Manifest listed = *p->manifest_;
  if (!p->savedVersion_.empty() && p->savedVersion_ != listed.packageVersion) {
    std::string why;
    if (auto saved = p->ReadManifest(p->CacheFolder(), p->savedVersion_, &why))
      listed.bundles.insert(listed.bundles.end(), saved->bundles.begin(), saved->bundles.end());
  }
  removed_ = p->cache_->RemoveUnlisted(listed, keep);
  std::string error;
  if (!p->cache_->SaveRecord(&error)) return Finish(OperationStatus::Failed, error);
  Finish(OperationStatus::Succeed);
}

}  // namespace assets

namespace assets {

void ClearUnusedCacheFilesOperation::OnWaitForAsyncComplete() {
  if (auto p = package_.lock())
    if (auto commit = p->pendingCommit_.lock()) commit->WaitForAsyncComplete();
  OnUpdate();
}

}  // namespace assets
