#pragma once
// The hosted mode's operations on a package: version request, manifest update, downloader,
// unpacker and cache clean-up (created by assets::Package). They progress and call back on the
// main thread from the asset system's per-frame update and complete exactly once; destroying the
// package or the asset system ends them as Failed.
//
// Each holds the package's HostedState weakly: created for a package not initialised in hosted
// mode it has none (and fails, or has nothing to do), and once the package is gone it fails with
// "The asset package was destroyed." instead of reaching the package.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/Manifest.h"

namespace assets {

class FileCache;
class HostedState;

// The operations' weak reference to the hosted state, telling "never had one" (the package was
// not initialised in hosted mode) from "had one that is gone" (the package was destroyed).
class HostedLink {
 public:
  HostedLink() = default;
  explicit HostedLink(std::weak_ptr<HostedState> state);
  bool Had() const { return had_; }
  // The state while its package holds it; null once it is gone or detached.
  std::shared_ptr<HostedState> Lock() const;

 private:
  std::weak_ptr<HostedState> state_;
  bool had_ = false;
};

class RequestPackageVersionOperation : public AsyncOperation {
 public:
  RequestPackageVersionOperation(std::weak_ptr<HostedState> hosted, std::string packageName,
                                 bool appendTimeTicks, int timeoutSeconds);
  ~RequestPackageVersionOperation() override;
  // The version text; empty unless the request succeeded.
  const std::string& PackageVersion() const { return version_; }

 protected:
  void OnStart() override;
  void OnUpdate() override;
  void OnAbort() override;

 private:
  void Attempt(bool fallback);

  HostedLink hosted_;
  std::string packageName_;
  bool appendTimeTicks_;
  double deadline_ = 0;  // engine clock, seconds
  std::string url_;      // of the running transfer
  uint64_t transfer_ = 0;
  std::string version_;
};

class UpdatePackageManifestOperation : public AsyncOperation {
 public:
  UpdatePackageManifestOperation(std::weak_ptr<HostedState> hosted, std::string packageName,
                                 std::string version, bool autoSaveVersion, int timeoutSeconds);
  ~UpdatePackageManifestOperation() override;

 protected:
  void OnStart() override;
  void OnUpdate() override;
  void OnAbort() override;

 private:
  // Fetches `fileName` (main URL, then fallback) and continues with `next`; a failure is told
  // as `failure` and the transfer's error.
  void Fetch(const std::string& fileName, size_t maxBytes, bool fallback, std::string failure,
             std::function<void(std::string)> next);
  void OnHash(std::string hashText);
  // With a publisher key the signature is fetched after the hash file, before the manifest.
  void OnSignature(std::string signatureText);
  void FetchManifest();
  void OnManifest(std::string manifestText);
  void Activate(Manifest manifest);

  HostedLink hosted_;
  std::string packageName_;
  std::string version_;
  bool autoSave_;
  double deadline_ = 0;  // engine clock, seconds
  std::string url_;      // of the running transfer
  uint64_t transfer_ = 0;
  std::string hash_;
  std::string signature_;  // the signature file's text, with a publisher key
};

// Brings files of the active manifest into the cache: downloads (main URL, then fallback, in
// turn) or copies from the built-in folder. A failed try is followed by up to failedTryAgain
// further tries; a file that fails them all is reported once through OnDownloadError, the other
// files go on, and the operation then ends Failed. Progress counts finished files and the bytes
// received so far. A total beyond the byte range fails the operation when it begins.
class ResourceDownloaderOperation : public AsyncOperation {
 public:
  struct Item {
    BundleInfo bundle;
    bool buildin = false;  // copy from the built-in folder first
  };

  ResourceDownloaderOperation(std::weak_ptr<HostedState> hosted, std::vector<Item> items,
                              int maxConcurrent, int failedTryAgain, bool unpackOnly);
  ~ResourceDownloaderOperation() override;

  int TotalDownloadCount() const { return static_cast<int>(items_.size()); }
  int64_t TotalDownloadBytes() const { return totalBytes_; }
  int CurrentDownloadCount() const { return doneCount_; }
  int64_t CurrentDownloadBytes() const;

  std::function<void(std::string fileName, std::string error)> OnDownloadError;
  std::function<void(int totalCount, int currentCount, int64_t totalBytes, int64_t currentBytes)>
      OnDownloadProgress;

  // Starts the transfers (once); with no file the operation succeeds at once.
  void BeginDownload();
  // Stops the transfers; the operation ends Failed.
  void CancelDownload();

 protected:
  void OnStart() override;
  void OnUpdate() override;
  void OnAbort() override;

 private:
  struct Slot {
    size_t item = 0;
    uint64_t transfer = 0;
  };
  void Fill();
  void StartTry(size_t item);
  void OnTryDone(size_t item, bool ok, const std::string& error);
  void ReportProgress(bool force);
  void Conclude();
  void StopAll();

  HostedLink hosted_;
  std::shared_ptr<FileCache> cache_;
  std::vector<Item> items_;
  int maxConcurrent_;
  int failedTryAgain_;
  bool unpackOnly_;
  int64_t totalBytes_ = 0;
  bool totalOutOfRange_ = false;

  size_t next_ = 0;
  std::vector<int> tries_;          // tries made per item
  std::vector<bool> copyTried_;     // built-in copy tried per item
  std::vector<size_t> retryQueue_;  // items waiting for another try
  std::vector<Slot> active_;
  int doneCount_ = 0;
  int64_t doneBytes_ = 0;
  int failedCount_ = 0;
  std::string firstError_;
  int lastReportedCount_ = -1;
  int64_t lastReportedBytes_ = -1;
  bool begun_ = false;
};

// Makes the files that entered the cache durable (one file-system sync, off the main thread),
// records them as verified, and then saves the pending version if all its files are recorded.
// Started by a downloader or unpacker as it completes, so the flush never holds up the boot.
class CacheCommitOperation : public AsyncOperation {
 public:
  explicit CacheCommitOperation(std::weak_ptr<HostedState> hosted);
  ~CacheCommitOperation() override;

 protected:
  void OnStart() override;
  void OnUpdate() override;
  void OnAbort() override;
  void OnWaitForAsyncComplete() override;

 private:
  HostedLink hosted_;
  std::shared_ptr<FileCache> cache_;
  std::vector<std::string> files_;
  std::future<bool> flush_;
};

// Same shape as the downloader; copies the built-in files into the cache.
class ResourceUnpackerOperation : public ResourceDownloaderOperation {
 public:
  using ResourceDownloaderOperation::ResourceDownloaderOperation;
  // An unpacker that has already failed with `error` (nothing to unpack from).
  static std::shared_ptr<ResourceUnpackerOperation> Refused(std::string error);
};

class ClearUnusedCacheFilesOperation : public AsyncOperation {
 public:
  explicit ClearUnusedCacheFilesOperation(std::weak_ptr<HostedState> hosted)
      : hosted_(std::move(hosted)) {}
  // Files deleted.
  int RemovedCount() const { return removed_; }

 protected:
  void OnUpdate() override;
  void OnWaitForAsyncComplete() override;

 private:
  HostedLink hosted_;
  int removed_ = 0;
};

}  // namespace assets
