// Sections: shared helpers and HostedLink; version request; manifest update; downloader and
// unpacker; cache commit; cache clean-up; the refused unpacker.

#include "platform/assets/HostedOperations.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/FileCache.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/HostedState.h"
#include "platform/assets/ManifestSignature.h"
#include "platform/assets/TransferLoop.h"
#include "platform/engine/Console.h"
#include "platform/engine/Time.h"

namespace assets {

namespace {

// These caps go to FetchText as the size limit of each reply, so a wrong or huge body cannot fill
// memory. The manifest's 256u << 20 is 268,435,456 bytes; the small text files get 4,096 each.
constexpr size_t kMaxVersionBytes = 4096;
constexpr size_t kMaxHashBytes = 4096;
constexpr size_t kMaxSignatureBytes = 4096;
constexpr size_t kMaxManifestBytes = 256u << 20;

// Text of nothing but blanks, or no text at all, gives an empty string. The test on b comes first
// because e would be npos as well and the substr arithmetic meaningless.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts lower-case digits only, so callers pass the text through Lower first; a hash file
// written in capitals is then still accepted.
bool IsHexMd5(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The version and manifest deadlines run on the engine clock, like the transfers' time limits.
double Now() {
  return engine::Time::RealtimeAsDouble();
}

// A negative timeout counts as zero, which gives a deadline that has already been reached. The
// operations call this in their constructors, so the time runs from creation, not from the first
// update, and covers all their attempts together.
double DeadlineIn(int timeoutSeconds) {
  return Now() + std::max(0, timeoutSeconds);
}

// Whole milliseconds left, rounded up so a transfer never ends before the deadline.
std::chrono::milliseconds Remaining(double deadline) {
  // With 0.2 ms left this gives 1; at 0.4 ms past the deadline it gives 0, which callers take as
  // expired because they test for <= 0.
  return std::chrono::milliseconds(static_cast<int64_t>(std::ceil((deadline - Now()) * 1000)));
}

// The time stamp appended against caches: 100 ns ticks of the wall clock.
std::string TimeTicks() {
  static int64_t last = 0;
  int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() /
                  100;
  // Two requests within one tick, or a wall clock set back, still get rising stamps: with last at
  // 500 and a clock reading of 500 or 480, the result is 501.
  last = std::max(last + 1, ticks);  // distinct per request
  return std::to_string(last);
}

constexpr const char* kDestroyed = "The asset package was destroyed.";

std::string NotHosted(const std::string& packageName) {
  return "Asset package " + packageName + " is not initialized in hosted mode.";
}

// a + b for byte counts, false when the sum leaves the int64 range.
bool AddBytes(int64_t& total, uint64_t add) {
  // Compares against the room left instead of adding first, since signed overflow is undefined.
  // The total must not be negative, or the subtraction itself could overflow. On false the total
  // is left as it was: with room for 5, adding 6 changes nothing.
  if (add > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - total)) return false;
  total += static_cast<int64_t>(add);
  return true;
}

}  // namespace

// had_ is worked out from the member, not from the parameter, which has been moved from by then.
// This relies on state_ being declared before had_. The answer is fixed here, so Had() stays true
// after the state has gone.
HostedLink::HostedLink(std::weak_ptr<HostedState> state)
    : state_(std::move(state)), had_(!state_.expired()) {}

// A state that something else still keeps alive but that is no longer attached counts as gone.
// Callers lock anew in each step and hold the pointer just for that step, so an operation does not
// prolong the package's life between updates.
std::shared_ptr<HostedState> HostedLink::Lock() const {
  auto state = state_.lock();
  return state && state->Attached() ? state : nullptr;
}

// ---- version request ----------------------------------------------------------------------------

RequestPackageVersionOperation::RequestPackageVersionOperation(std::weak_ptr<HostedState> hosted,
                                                               std::string packageName,
                                                               bool appendTimeTicks,
                                                               int timeoutSeconds)
    : hosted_(std::move(hosted)),
      packageName_(std::move(packageName)),
      appendTimeTicks_(appendTimeTicks),
      deadline_(DeadlineIn(timeoutSeconds)) {}

// Cancels a transfer still running. The virtual call resolves to this class's own OnAbort, because
// a destructor never dispatches to a further derived class.
RequestPackageVersionOperation::~RequestPackageVersionOperation() {
  OnAbort();
}

void RequestPackageVersionOperation::OnStart() {
  if (!hosted_.Had()) return Finish(OperationStatus::Failed, NotHosted(packageName_));
  Attempt(false);
}

// Makes one try, at the main URL or at the fallback. A failed main try calls this again with
// fallback set; a failed fallback ends the request. Both share one deadline, so the second try
// gets just the time the first left over.
void RequestPackageVersionOperation::Attempt(bool fallback) {
  auto hosted = hosted_.Lock();
  if (!hosted) return Finish(OperationStatus::Failed, kDestroyed);
  engine::Result<std::string> remote = hosted->RemoteUrl(VersionFileName(packageName_), fallback);
  if (!remote) return Finish(OperationStatus::Failed, remote.error());
  std::string url = std::move(remote).value();
  // A URL that already has a query is extended with "&t=", otherwise "?t=" opens one. The stamp is
  // made per attempt, so the fallback request carries a different one.
  if (appendTimeTicks_) url += (url.find('?') == std::string::npos ? "?t=" : "&t=") + TimeTicks();
  auto left = Remaining(deadline_);
  url_ = url;
  if (left.count() <= 0)
    return Finish(OperationStatus::Failed, "Request package version timed out : " + url);
  // The callback holds the operation weakly, so a running transfer does not keep an abandoned
  // request alive; if the lock fails, the result is dropped.
  std::weak_ptr<AsyncOperation> weak = weak_from_this();
  transfer_ = AssetSystem::Transfers().FetchText(
      url, left, kMaxVersionBytes, [weak, fallback](const TransferResult& r) {
        auto self = std::static_pointer_cast<RequestPackageVersionOperation>(weak.lock());
        if (!self) return;
        // Cleared before anything else: the handle belongs to a finished transfer, and
        // Attempt(true) below stores a new one that must not be overwritten afterwards.
        self->transfer_ = 0;
        if (!r.ok) {
          // The deadline is tested before the fallback, so a try that ran out of time is reported
          // as a timeout and not as a transfer error.
          if (Now() >= self->deadline_)
            return self->Finish(OperationStatus::Failed,
                                "Request package version timed out : " + self->url_);
          if (!fallback) return self->Attempt(true);
          return self->Finish(OperationStatus::Failed,
                              "Failed to request package version : " + r.error);
        }
        std::string version = Trim(r.body);
        // The version becomes part of file names, in URLs and in the cache folder, so it has to be
        // usable as a name part. A reply that fails this ends the request without asking the
        // fallback URL.
        if (!IsSafeNamePart(version))
          return self->Finish(OperationStatus::Failed, "Invalid package version : " + version);
        self->version_ = version;
        self->Finish(OperationStatus::Succeed);
      });
}

void RequestPackageVersionOperation::OnUpdate() {
  // The transfer ends at the deadline too; whichever sees it first ends the request.
  if (Now() >= deadline_) {
    // Cancel first, then finish, so no transfer is left running for a completed request.
    OnAbort();
    Finish(OperationStatus::Failed, "Request package version timed out : " + url_);
  }
}

// Can run more than once, as on a timeout and again in the destructor: the zeroed handle makes
// later calls do nothing. The transfer loop may already be gone at shutdown, hence the null test.
void RequestPackageVersionOperation::OnAbort() {
  if (transfer_ != 0)
    if (TransferLoop* loop = AssetSystem::TransfersIfAny()) loop->Cancel(transfer_);
  transfer_ = 0;
}

// ---- manifest update ----------------------------------------------------------------------------

UpdatePackageManifestOperation::UpdatePackageManifestOperation(std::weak_ptr<HostedState> hosted,
                                                               std::string packageName,
                                                               std::string version,
                                                               bool autoSaveVersion,
                                                               int timeoutSeconds)
    : hosted_(std::move(hosted)),
      packageName_(std::move(packageName)),
      version_(std::move(version)),
      autoSave_(autoSaveVersion),
      deadline_(DeadlineIn(timeoutSeconds)) {}

UpdatePackageManifestOperation::~UpdatePackageManifestOperation() {
  OnAbort();
}

// Checks run from the package to the argument, so a missing or destroyed package is reported ahead
// of a bad version. The hash file is fetched first because the manifest, cached or downloaded, is
// accepted only against it.
void UpdatePackageManifestOperation::OnStart() {
  if (!hosted_.Had()) return Finish(OperationStatus::Failed, NotHosted(packageName_));
  if (!hosted_.Lock()) return Finish(OperationStatus::Failed, kDestroyed);
  if (!IsSafeNamePart(version_))
    return Finish(OperationStatus::Failed, "Invalid package version : " + version_);
  Fetch(ManifestHashFileName(packageName_, version_), kMaxHashBytes, false,
        "Failed to update package manifest : ", [this](std::string text) {
          OnHash(std::move(text));
        });
}

// One step of the chain hash, signature (with a key), manifest. Each step starts from the main URL
// again, even if the previous one needed the fallback, and all of them draw on the one deadline
// set at construction.
void UpdatePackageManifestOperation::Fetch(const std::string& fileName, size_t maxBytes,
                                           bool fallback, std::string failure,
                                           std::function<void(std::string)> next) {
  auto hosted = hosted_.Lock();
  if (!hosted) return Finish(OperationStatus::Failed, kDestroyed);
  engine::Result<std::string> remote = hosted->RemoteUrl(fileName, fallback);
  if (!remote) return Finish(OperationStatus::Failed, remote.error());
  const std::string& url = remote.value();
  auto left = Remaining(deadline_);
  url_ = url;
  if (left.count() <= 0)
    return Finish(OperationStatus::Failed, "Update package manifest timed out : " + url);
  std::weak_ptr<AsyncOperation> weak = weak_from_this();
  transfer_ = AssetSystem::Transfers().FetchText(
      url, left, maxBytes,
      [weak, fileName, maxBytes, fallback, failure = std::move(failure),
       next = std::move(next)](const TransferResult& r) {
        auto self = std::static_pointer_cast<UpdatePackageManifestOperation>(weak.lock());
        if (!self) return;
        self->transfer_ = 0;
        // The next step captures a bare `this`; the `self` locked above keeps the operation alive
        // while it runs. Calling it without that lock could reach a destroyed operation.
        if (r.ok) return next(r.body);
        if (Now() >= self->deadline_)
          return self->Finish(OperationStatus::Failed,
                              "Update package manifest timed out : " + self->url_);
        // The limit, failure text and continuation are handed on unchanged, so a fallback success
        // continues exactly as a main one would. With fallback already true the error is final,
        // which limits each file to two tries.
        if (!fallback) return self->Fetch(fileName, maxBytes, true, failure, next);
        self->Finish(OperationStatus::Failed, failure + r.error);
      });
}

// Normalises the text before checking it, so a trailing newline or capital digits do not matter.
// The publisher key decides the next step: with one the signature is fetched, without one the
// chain goes straight to the manifest.
void UpdatePackageManifestOperation::OnHash(std::string hashText) {
  auto hosted = hosted_.Lock();
  if (!hosted) return Finish(OperationStatus::Failed, kDestroyed);
  hash_ = Lower(Trim(hashText));
  if (!IsHexMd5(hash_))
    return Finish(OperationStatus::Failed, "Invalid manifest hash file of version " + version_);
  if (hosted->PublisherKey()) {
    const std::string sigName = ManifestSignatureFileName(packageName_, version_);
    return Fetch(sigName, kMaxSignatureBytes, false,
                 "Missing manifest signature " + sigName + " : ",
                 [this](std::string text) { OnSignature(std::move(text)); });
  }
  FetchManifest();
}

void UpdatePackageManifestOperation::OnSignature(std::string signatureText) {
  signature_ = std::move(signatureText);
  FetchManifest();
}

void UpdatePackageManifestOperation::FetchManifest() {
  auto hosted = hosted_.Lock();
  if (!hosted) return Finish(OperationStatus::Failed, kDestroyed);
  // A manifest already in the cache with this hash need not be fetched again (its signature is
  // checked against the one just fetched all the same).
  std::filesystem::path cachedPath =
      hosted->CacheFolder() / ManifestFileName(packageName_, version_);
  // An unreadable or absent copy, or one whose MD5 differs, simply falls through to the download.
  // A match enters OnManifest like a downloaded text and passes through the same checks.
  if (auto cached = ReadFileText(cachedPath);
      cached &&
      Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(cached.value().data()),
                                      cached.value().size())) == hash_) {
    return OnManifest(std::move(cached).value());
  }
  Fetch(ManifestFileName(packageName_, version_), kMaxManifestBytes, false,
        "Failed to update package manifest : ", [this](std::string text) {
          OnManifest(std::move(text));
        });
}

// The order is hash, signature, parse, identity, store, activate. A failure at one step returns
// before the later ones, so the manifest in use stays as it was.
void UpdatePackageManifestOperation::OnManifest(std::string text) {
  auto hosted = hosted_.Lock();
  if (!hosted) return Finish(OperationStatus::Failed, kDestroyed);
  std::string actual =
      Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (actual != hash_)
    return Finish(OperationStatus::Failed,
                  "Manifest hash mismatch : " + ManifestFileName(packageName_, version_));
  // Nothing of an unverified manifest is parsed, kept or used: the cache keeps the last
  // verified version.
  const std::shared_ptr<const ManifestKey>& key = hosted->PublisherKey();
  const std::string sigName = ManifestSignatureFileName(packageName_, version_);
  if (key) {
    auto verified = CheckManifestSignature(*key, text, signature_, sigName);
    if (!verified) return Finish(OperationStatus::Failed, verified.error());
  }
  auto parsed = Manifest::Parse(text);
  if (!parsed) return Finish(OperationStatus::Failed, parsed.error());
  Manifest& manifest = parsed.value();
  // A matching hash shows just that the text is the one the hash file describes. The text must
  // also name this package and version: a manifest served under 1.3 whose content says 1.2 is
  // refused here, before it can be stored under the wrong name.
  if (manifest.packageName != packageName_ || manifest.packageVersion != version_)
    return Finish(OperationStatus::Failed,
                  "Manifest of " + manifest.packageName + " " + manifest.packageVersion +
                      " does not match package " + packageName_ + " " + version_);
  // Kept next to the cached files, so the next start can load this version without the network;
  // the signature goes with it, checked again whenever the manifest is read back.
  // A start that finds them in place already (same bytes) writes and flushes nothing.
  const std::filesystem::path folder = hosted->CacheFolder();
  // Writes through WriteFileAtomic, and only when the file is absent, unreadable or different.
  auto keep = [](const std::filesystem::path& path,
                 const std::string& bytes) -> engine::Result<void> {
    if (auto now = ReadFileText(path); now && now.value() == bytes) return {};
    return WriteFileAtomic(path, bytes);
  };
  engine::Result<void> kept;
  // Each write depends on the one before, with the hash file last. If the signature or manifest
  // cannot be stored, the hash is not written and the manifest is not activated.
  if (key) kept = keep(folder / sigName, signature_);
  if (kept) kept = keep(folder / ManifestFileName(packageName_, version_), text);
  if (kept) kept = keep(folder / ManifestHashFileName(packageName_, version_), hash_);
  if (!kept) return Finish(OperationStatus::Failed, kept.error());
  Activate(std::move(manifest));
}

// The manifest is made active before the pending version is handled. With autosave on, the version
// is saved at once if its files are all recorded; otherwise it stays pending, and the commit after
// a download tries again.
void UpdatePackageManifestOperation::Activate(Manifest manifest) {
  auto hosted = hosted_.Lock();
  if (!hosted) return Finish(OperationStatus::Failed, kDestroyed);
  hosted->Activate(std::move(manifest));
  if (autoSave_) {
    hosted->SetPendingVersion(version_);
    hosted->SavePendingVersionIfComplete();
  }
  Finish(OperationStatus::Succeed);
}

// Covers the whole chain, whichever file is being fetched; url_ names the latest one in the
// message.
void UpdatePackageManifestOperation::OnUpdate() {
  if (Now() >= deadline_) {
    OnAbort();
    Finish(OperationStatus::Failed, "Update package manifest timed out : " + url_);
  }
}

void UpdatePackageManifestOperation::OnAbort() {
  if (transfer_ != 0)
    if (TransferLoop* loop = AssetSystem::TransfersIfAny()) loop->Cancel(transfer_);
  transfer_ = 0;
}

// ---- downloader and unpacker --------------------------------------------------------------------

ResourceDownloaderOperation::ResourceDownloaderOperation(std::weak_ptr<HostedState> hosted,
                                                         std::vector<Item> items, int maxConcurrent,
                                                         int failedTryAgain, bool unpackOnly)
    : hosted_(std::move(hosted)),
      items_(std::move(items)),
      maxConcurrent_(std::max(1, maxConcurrent)),
      failedTryAgain_(std::max(0, failedTryAgain)),
      unpackOnly_(unpackOnly) {
  // The cache is held strongly, unlike the package. It stays null when there is no hosted state,
  // which OnStart turns into a failure if there are files to bring in.
  if (auto h = hosted_.Lock()) cache_ = h->Cache();
  for (const Item& i : items_) {
    if (!AddBytes(totalBytes_, i.bundle.fileSize)) {
      totalOutOfRange_ = true;
      // The total is pinned to the maximum and summing stops. The constructor cannot report an
      // error, so OnStart does it through the flag.
      totalBytes_ = std::numeric_limits<int64_t>::max();
      break;
    }
  }
  tries_.assign(items_.size(), 0);
  copyTried_.assign(items_.size(), false);
}

ResourceDownloaderOperation::~ResourceDownloaderOperation() {
  StopAll();
}

// Adds what running transfers have received to the finished files: 100 bytes done with 30 and 20
// arriving gives 150. The result is capped at the total, so progress does not pass 100 per cent. A
// failed try's bytes drop out again with its slot.
int64_t ResourceDownloaderOperation::CurrentDownloadBytes() const {
  int64_t bytes = doneBytes_;
  if (TransferLoop* loop = AssetSystem::TransfersIfAny())
    for (const Slot& s : active_)
      if (!AddBytes(bytes, static_cast<uint64_t>(std::max<int64_t>(0, loop->Received(s.transfer)))))
        bytes = std::numeric_limits<int64_t>::max();
  return std::min(bytes, totalBytes_);
}

void ResourceDownloaderOperation::BeginDownload() {
  // A second call is ignored, as is one after CancelDownload or on an unpacker made by Refused.
  if (begun_ || IsDone()) return;
  begun_ = true;
  // Fails at once if the package has gone. A link that never had a state goes on to OnStart, where
  // an empty list still succeeds.
  if (hosted_.Had() && !hosted_.Lock()) return Finish(OperationStatus::Failed, kDestroyed);
  AssetSystem::StartOperation(shared_from_this());
}

// Also works before BeginDownload. Transfers are stopped before Finish, so none is still writing
// when the operation is reported as ended.
void ResourceDownloaderOperation::CancelDownload() {
  if (IsDone()) return;
  StopAll();
  Finish(OperationStatus::Failed,
         unpackOnly_ ? "The unpack was cancelled." : "The download was cancelled.");
}

void ResourceDownloaderOperation::OnStart() {
  if (totalOutOfRange_)
    return Finish(OperationStatus::Failed, "The files to " +
                                               std::string(unpackOnly_ ? "unpack" : "download") +
                                               " add up to more bytes than can be counted.");
  // Comes before the cache test, so having nothing to do succeeds even without a cache.
  if (items_.empty()) return Conclude();
  if (!cache_) return Finish(OperationStatus::Failed, "The asset package has no cache.");
  Fill();
}

// Fills free slots, waiting retries before files not yet started. IsDone is tested on every round
// because StartTry can finish the operation, either when the package is gone or through an error
// callback that cancels.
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

// Starts one try and gives it a slot. With failedTryAgain 2 a download goes main, fallback, main:
// tries_ is 0, 1, 2 beforehand and 3 after the last, which is over the limit. For a downloader the
// built-in copy is not counted, so it comes on top of these.
void ResourceDownloaderOperation::StartTry(size_t item) {
  auto hosted = hosted_.Lock();
  if (!hosted) {
    StopAll();
    return Finish(OperationStatus::Failed, kDestroyed);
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
    id = loop.CopyFile(hosted->BuildinFolder() / b.fileName, target, done);
  } else {
    bool fallback = tries_[item] % 2 == 1;  // main, fallback, main, ...
    ++tries_[item];
    engine::Result<std::string> url = hosted->RemoteUrl(b.fileName, fallback);
    if (!url) {
      // OnTryDone ignores an item without a slot, so a URL that cannot be formed gets one with
      // transfer 0; the try then counts as failed and follows the usual retry path.
      active_.push_back({item, 0});
      return OnTryDone(item, false, url.error());
    }
    id = loop.FetchFile(url.value(), target, done);
  }
  // The slot is added after the transfer has started, so the loop has to deliver its result later
  // and not from within CopyFile or FetchFile; OnTryDone would drop an earlier one.
  active_.push_back({item, id});
}

void ResourceDownloaderOperation::OnTryDone(size_t item, bool ok, const std::string& error) {
  auto it = std::find_if(active_.begin(), active_.end(),
                         [item](const Slot& s) { return s.item == item; });
  // No slot means StopAll has run since, so a late result changes no counter and starts nothing.
  if (it == active_.end() || IsDone()) return;
  active_.erase(it);
  const BundleInfo& b = items_[item].bundle;
  if (ok) {
    // The file is in the cache but not yet known to be on disk; it stays pending until a commit
    // has flushed it.
    cache_->NotePending(b);
    ++doneCount_;
    AddBytes(doneBytes_, b.fileSize);  // within the total, which is in range
  } else if (tries_[item] <= failedTryAgain_) {
    retryQueue_.push_back(item);
  } else {
    ++failedCount_;
    if (firstError_.empty()) firstError_ = b.fileName + " : " + error;
    engine::Console::Warning((unpackOnly_ ? "Failed to unpack " : "Failed to download ") +
                             b.fileName + " : " + error);
    // The callback may cancel the operation; Fill below then sees IsDone and starts nothing.
    if (OnDownloadError) OnDownloadError(b.fileName, error);
  }
  Fill();  // the freed slot goes to the next file at once
}

void ResourceDownloaderOperation::ReportProgress(bool force) {
  int64_t bytes = CurrentDownloadBytes();
  // The last reported values start at -1, so the first call always reports; later ones do so only
  // when the bytes or the file count have moved.
  if (!force && bytes == lastReportedBytes_ && doneCount_ == lastReportedCount_) return;
  lastReportedBytes_ = bytes;
  lastReportedCount_ = doneCount_;
  if (OnDownloadProgress) OnDownloadProgress(TotalDownloadCount(), doneCount_, totalBytes_, bytes);
}

// Concludes only when nothing is running, waiting for a retry or still to be started. That happens
// here and not in the last transfer's callback.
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
  // Forces a last report if the finished state was not the one last told. An empty list gets one
  // report of zeros, since -1 differs from 0.
  ReportProgress(lastReportedCount_ != doneCount_ || lastReportedBytes_ != doneBytes_);
  // The progress callback may have cancelled the operation, which must not finish twice.
  if (IsDone()) return;
  // What did arrive is made durable and recorded either way (the next start resumes from it),
  // and the version is saved after that, if it is complete.
  if (auto hosted = hosted_.Lock(); hosted && cache_) {
    auto commit = std::make_shared<CacheCommitOperation>(hosted);
    commit->SetOwner(Owner());
    // Registered with the hosted state so the cache clean-up can see the commit and wait for it.
    // This operation finishes without waiting for the flush.
    hosted->NoteCommit(commit);
    AssetSystem::StartOperation(commit);
  }
  if (failedCount_ > 0) {
    return Finish(OperationStatus::Failed,
                  std::string(unpackOnly_ ? "Failed to unpack " : "Failed to download ") +
                      std::to_string(failedCount_) + " file(s) : " + firstError_);
  }
  Finish(OperationStatus::Succeed);
}

// Moving next_ to the end and emptying the retry queue leaves Fill nothing to start, and clearing
// the slots makes OnTryDone ignore results still on their way.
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

// ---- cache commit -------------------------------------------------------------------------------

CacheCommitOperation::CacheCommitOperation(std::weak_ptr<HostedState> hosted)
    : hosted_(std::move(hosted)) {
  if (auto h = hosted_.Lock()) cache_ = h->Cache();
}

CacheCommitOperation::~CacheCommitOperation() {
  OnAbort();
}

void CacheCommitOperation::OnStart() {
  if (!cache_) return Finish(OperationStatus::Failed, "The asset package has no cache.");
  // The list is taken before the flush starts. A file that arrives while it runs may not be
  // covered by it, so it is left for the next commit. The thread gets its own copy of the root
  // path and does not touch this operation.
  files_ = cache_->PendingFiles();
  std::filesystem::path root = cache_->Root();
  flush_ = std::async(std::launch::async, [root] { return SyncFileSystemOf(root); });
}

void CacheCommitOperation::OnUpdate() {
  // Polls without blocking, so the main thread goes on while the disk is busy.
  if (flush_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  // get() empties the future and can be called once only; every path from here ends the operation.
  // After a failed flush no file is marked and no record is written.
  if (!flush_.get()) return Finish(OperationStatus::Failed, "Cannot flush the cache folder.");
  // The order matters: flushed, marked, recorded, and only then the version saved. Saving it
  // earlier could leave a saved version whose files a crash has lost.
  cache_->MarkDurable(files_);
  if (auto recorded = cache_->WriteRecord(); !recorded)
    return Finish(OperationStatus::Failed, recorded.error());
  // If the package has gone in the meantime the record is still written, through the cache held
  // here; only saving the version is skipped.
  if (auto hosted = hosted_.Lock()) hosted->SavePendingVersionIfComplete();
  Finish(OperationStatus::Succeed);
}

void CacheCommitOperation::OnAbort() {
  // The future is not valid before OnStart has launched the flush or after its result was taken,
  // and waiting on it then would be undefined.
  if (flush_.valid()) flush_.wait();  // the flush thread ends before this operation
}

void CacheCommitOperation::OnWaitForAsyncComplete() {
  // Blocks until the flush ends, so the OnUpdate that follows finds it ready and completes the
  // commit at once.
  if (flush_.valid()) flush_.wait();
  OnUpdate();
}

// ---- cache clean-up -----------------------------------------------------------------------------

void ClearUnusedCacheFilesOperation::OnUpdate() {
  if (!hosted_.Had()) return Finish(OperationStatus::Succeed);  // no cache to clean
  auto hosted = hosted_.Lock();
  if (!hosted) return Finish(OperationStatus::Failed, kDestroyed);
  const Manifest* active = hosted->ActiveManifest();
  if (!active) return Finish(OperationStatus::Succeed);
  // A commit still running may be about to save the active version as current; deciding before
  // it ends would keep the previous version's files for another run.
  if (hosted->RunningCommit()) return;
  const std::string& saved = hosted->SavedVersion();
  // Versions to keep: with 1.3 active and pending and 1.2 saved, the set is 1.2 and 1.3.
  std::set<std::string> keep{active->packageVersion};
  if (!saved.empty()) keep.insert(saved);
  if (!hosted->PendingVersion().empty()) keep.insert(hosted->PendingVersion());
  // While the saved version is not the active one (its update is not complete yet), the saved
  // version's files stay too: the next start loads it.
  Manifest listed = *active;
  // Works on a copy, so adding the saved version's bundles does not alter the active manifest. A
  // bundle in both versions is listed twice, which still means it is kept.
  if (!saved.empty() && saved != listed.packageVersion) {
    if (auto savedManifest = hosted->ReadManifest(hosted->CacheFolder(), saved))
      listed.bundles.insert(listed.bundles.end(), savedManifest.value().bundles.begin(),
                            savedManifest.value().bundles.end());
  }
  removed_ = hosted->Cache()->RemoveUnlisted(listed, keep);
  // The record is saved after the deletions, so that it reflects what is left.
  if (auto recorded = hosted->Cache()->SaveRecord(); !recorded)
    return Finish(OperationStatus::Failed, recorded.error());
  Finish(OperationStatus::Succeed);
}

// Finishes the running commit first; otherwise OnUpdate would return at its commit check and the
// wait would end without a result.
void ClearUnusedCacheFilesOperation::OnWaitForAsyncComplete() {
  if (auto hosted = hosted_.Lock())
    if (auto commit = hosted->RunningCommit()) commit->WaitForAsyncComplete();
  OnUpdate();
}

// ---- unpacker -----------------------------------------------------------------------------------

std::shared_ptr<ResourceUnpackerOperation> ResourceUnpackerOperation::Refused(std::string error) {
  // Built with no state and no items and finished before it is handed out, so the caller gets an
  // ordinary operation object whose error it can read, and BeginDownload on it does nothing.
  auto op = std::make_shared<ResourceUnpackerOperation>(std::weak_ptr<HostedState>(),
                                                        std::vector<Item>{}, 1, 0, true);
  op->Finish(OperationStatus::Failed, std::move(error));
  return op;
}

}  // namespace assets
