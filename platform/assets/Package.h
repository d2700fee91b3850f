#pragma once
// A named asset package: initialised once in one play mode, then loads assets, raw files and
// scenes by location. Locations are full paths ("Assets/HotUpdateResources/UI/Panel.template") and
// resolve with or without the file extension ("Assets/HotUpdateResources/UI/Panel").
//
// Loaded assets are entries shared by every handle on the same location; UnloadUnusedAssets frees
// the entries no unreleased handle holds. Asynchronous loads complete at the asset system's next
// per-frame update, or at once through WaitForAsyncComplete; a failure (missing location, missing
// or corrupt bundle, decryption error) gives a handle with status Failed and an error text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/Handles.h"
#include "platform/assets/HostedOperations.h"
#include "platform/assets/Manifest.h"
#include "platform/assets/Parameters.h"

namespace assets {

class BundleReader;
class SceneHandle;
class HostedState;
class RequestPackageVersionOperation;
class UpdatePackageManifestOperation;
class ResourceDownloaderOperation;
class ResourceUnpackerOperation;

struct UnloadResult {
  int32_t assetCount = 0;  // entries freed
  uint64_t bytes = 0;      // their decoded sizes
};

class Package : public std::enable_shared_from_this<Package> {
 public:
  using KindFilter = bool (*)(AssetKind);
  // Where a manifest file lives on disk; nullopt when it is not available (yet).
  using FileLocator = std::function<std::optional<std::filesystem::path>(const BundleInfo&)>;

  explicit Package(std::string name);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const std::string& PackageName() const { return name_; }
  OperationStatus InitializeStatus() const { return initStatus_; }
  const std::string& InitializeError() const { return initError_; }
  PlayMode Mode() const { return mode_; }
  // Version of the active manifest ("Simulate" or the given text in editor simulation).
  const std::string& GetPackageVersion() const { return version_; }
  // The active manifest; nullptr in editor simulation and before initialisation.
  const Manifest* ActiveManifest() const { return manifest_ ? &*manifest_ : nullptr; }

  // Completes at the next per-frame update (or WaitForAsyncComplete). A second initialisation of a
  // package that is initialising or initialised fails.
  std::shared_ptr<AsyncOperation> InitializeAsync(InitializeParameters parameters);

  bool CheckLocationValid(std::string_view location) const;
  // The full location that `location` names (typed: the first candidate of an accepted kind).
  std::optional<std::string> ResolveLocation(std::string_view location,
                                             KindFilter filter = nullptr) const;

  std::shared_ptr<AssetHandle> LoadAssetSync(std::string_view location,
                                             KindFilter filter = nullptr);
  std::shared_ptr<AssetHandle> LoadAssetAsync(std::string_view location,
                                              KindFilter filter = nullptr, int32_t priority = 0);
  template <class T>
  std::shared_ptr<AssetHandle> LoadAssetSync(std::string_view location) {
    return LoadAssetSync(location, &T::AcceptsKind);
  }
  template <class T>
  std::shared_ptr<AssetHandle> LoadAssetAsync(std::string_view location, int32_t priority = 0) {
    return LoadAssetAsync(location, &T::AcceptsKind, priority);
  }

  std::shared_ptr<RawFileHandle> LoadRawFileSync(std::string_view location);
  std::shared_ptr<RawFileHandle> LoadRawFileAsync(std::string_view location, int32_t priority = 0);

  // Scenes: Single replaces the loaded scenes, Additive adds one. With `suspendLoad` the scene is
  // loaded but not created until SceneHandle::UnSuspend.
  std::shared_ptr<SceneHandle> LoadSceneAsync(std::string_view location,
                                              SceneLoadMode mode = SceneLoadMode::Single,
                                              bool suspendLoad = false, int32_t priority = 100);
  std::shared_ptr<SceneHandle> LoadSceneSync(std::string_view location,
                                             SceneLoadMode mode = SceneLoadMode::Single);

  UnloadResult UnloadUnusedAssets();
  // Decoded bytes of every loaded entry (asset objects and raw data).
  uint64_t LoadedBytes() const;
  size_t LoadedCount() const { return assets_.size() + raws_.size(); }
  // Unreleased handles on the entry of `location` (resolved); -1 when it is not loaded.
  int32_t RefCount(std::string_view location) const;

  // For the hosted mode's file layer: replaces where manifest files are looked up.
  void SetFileLocator(FileLocator locator) { locator_ = std::move(locator); }

  // ---- hosted mode (cache + CDN); in other modes these fail or have nothing to do ----------
  // The version text of the CDN's version file (main URL, then fallback), optionally with
  // "?t=<ticks>" against caches; fails past the time-out.
  std::shared_ptr<RequestPackageVersionOperation> RequestPackageVersionAsync(
      bool appendTimeTicks = true, int timeoutSeconds = 60);
  // Fetches, verifies and activates the manifest of `version`. With autoSaveVersion the version
  // becomes the one the next start loads, once every file it lists is in the cache and durable
  // (at once when they already are, else when a downloader completes them).
  std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(
      std::string version, bool autoSaveVersion = true, int timeoutSeconds = 30);
  // Every file of the active manifest not verified in the cache; built-in ones are copied from
  // the app's folder instead of downloaded.
  std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(
      int downloadingMaxNumber = 10, int failedTryAgain = 3);
  // The active manifest's built-in files not yet in the cache. Without a manifest to take them
  // from, an operation that has already failed with that reason.
  std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpacker(int unpackingMaxNumber = 32,
                                                                    int failedTryAgain = 2);
  // Deletes cache files the active manifest does not list (and manifests of other versions
  // than the active and the saved one).
  std::shared_ptr<AsyncOperation> ClearUnusedCacheFilesAsync();
  // The version the next start loads from the cache ("" when none is saved).
  const std::string& SavedPackageVersion() const;

 private:
  friend class InitializeOperation;
  friend class EntryLoadOperation;
  friend class HostedState;  // manifest reading and activation

  struct CatalogEntry {
    std::string location;
    AssetKind kind = AssetKind::Text;
    bool raw = false;
    int bundleIndex = -1;
    std::filesystem::path source;  // editor simulation
  };

  void Initialize(const InitializeParameters& parameters);
  engine::Result<void> InitEditor(const EditorSimulateParameters& p);
  engine::Result<void> InitOffline(const OfflineParameters& p);
  engine::Result<void> InitHosted(const HostedParameters& p);
  // With a publisher key: whether a manifest needs its signature file (cache) or is checked only
  // when it has one (built-in files, part of the app).
  enum class SignatureRule { Required, IfPresent };
  // Reads and checks the version's manifest in `folder` (hash file, signature, names, package and
  // version).
  engine::Result<Manifest> ReadManifest(const std::filesystem::path& folder,
                                        const std::string& version, SignatureRule rule) const;
  // Makes `manifest` the active one; loads still pending follow their locations into it.
  void ActivateManifest(Manifest manifest);
  bool IsHosted() const { return mode_ == PlayMode::Hosted && hosted_ != nullptr; }
  // The hosted state for the hosted operations: empty unless initialised in hosted mode.
  std::weak_ptr<HostedState> HostedForOperations() const;
  void AddCatalog(CatalogEntry entry);
  engine::Result<const CatalogEntry*> Lookup(std::string_view location, KindFilter filter) const;

  std::shared_ptr<AssetEntry> AcquireEntry(std::string_view location, KindFilter filter, bool raw,
                                           bool async, int32_t priority);
  void LoadNow(AssetEntry& entry);
  engine::Result<void> ReadEntryBytes(AssetEntry& entry, std::vector<uint8_t>& out);
  engine::Result<std::unique_ptr<ReadStream>> OpenFileStream(const BundleInfo& bundle);
  engine::Result<BundleReader*> OpenBundle(int bundleIndex);

  std::string name_;
  OperationStatus initStatus_ = OperationStatus::None;
  std::string initError_;
  PlayMode mode_ = PlayMode::EditorSimulate;
  std::string version_;
  std::optional<Manifest> manifest_;
  std::shared_ptr<IDecryptionServices> decryption_;
  std::shared_ptr<const ManifestKey> manifestKey_;  // null: manifests are not authenticated
  DecodeLimits decodeLimits_;
  FileLocator locator_;
  std::shared_ptr<HostedState> hosted_;  // hosted mode only; detached when replaced or destroyed

  std::vector<CatalogEntry> catalog_;
  std::unordered_map<std::string, size_t> byLocation_;
  std::map<std::string, std::vector<size_t>> byStem_;

  std::unordered_map<std::string, std::shared_ptr<AssetEntry>> assets_;
  std::unordered_map<std::string, std::shared_ptr<AssetEntry>> raws_;
  static constexpr size_t kMaxOpenBundles = 8;
  std::vector<std::pair<int, std::unique_ptr<BundleReader>>> openBundles_;  // LRU, newest last
  std::set<std::string> verifiedFiles_;
};

}  // namespace assets
