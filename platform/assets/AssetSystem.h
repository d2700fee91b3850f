#pragma once
// The asset system's global side: named packages, the default package, and the scheduler of
// asynchronous operations. Initialize registers the per-frame update with engine::FrameServices
// (the frame loop's network/asset step), from which operations progress and completion
// subscribers run, on the main thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/Package.h"

namespace assets {

class TransferLoop;

class AssetSystem {
 public:
  // Registers the per-frame update; a second call does nothing.
  static void Initialize();
  static bool IsInitialized();
  // Ends every pending operation as Failed (so awaiting routines go on), stops the transfers,
  // drops every package and unregisters the update.
  static void Destroy();

  // A new package; nullptr with an error line when the name is taken or empty. The pointer stays
  // valid until DestroyPackage or Destroy.
  static Package* CreatePackage(std::string_view name);
  static Package* TryGetPackage(std::string_view name);
  // Like TryGetPackage, with an error line for an unknown name.
  static Package* GetPackage(std::string_view name);
  static bool ContainsPackage(std::string_view name) { return TryGetPackage(name) != nullptr; }
  // Ends the package's pending operations as Failed, then drops it.
  static void DestroyPackage(std::string_view name);

  // The package used by loads that name none.
  static void SetDefaultPackage(Package* package);
  static Package* DefaultPackage();

  static std::shared_ptr<AssetHandle> LoadAssetSync(std::string_view location,
                                                    Package::KindFilter filter = nullptr);
  static std::shared_ptr<AssetHandle> LoadAssetAsync(std::string_view location,
                                                     Package::KindFilter filter = nullptr,
                                                     int32_t priority = 0);
  template <class T>
  static std::shared_ptr<AssetHandle> LoadAssetSync(std::string_view location) {
    return LoadAssetSync(location, &T::AcceptsKind);
  }
  template <class T>
  static std::shared_ptr<AssetHandle> LoadAssetAsync(std::string_view location,
                                                     int32_t priority = 0) {
    return LoadAssetAsync(location, &T::AcceptsKind, priority);
  }
  static std::shared_ptr<RawFileHandle> LoadRawFileSync(std::string_view location);
  static std::shared_ptr<RawFileHandle> LoadRawFileAsync(std::string_view location);
  static std::shared_ptr<SceneHandle> LoadSceneAsync(std::string_view location,
                                                     SceneLoadMode mode = SceneLoadMode::Single,
                                                     bool suspendLoad = false,
                                                     int32_t priority = 100);

  // Starts a (custom) operation: OnStart now, OnUpdate once per frame until it finishes. Higher
  // priorities update first; equal priorities in start order.
  static void StartOperation(const std::shared_ptr<AsyncOperation>& operation);
  // One per-frame step; the frame loop calls it through FrameServices.
  static void Update();
  static size_t PendingOperationCount();
  // The hosted mode's transfers, pumped at the start of every Update (created on first use).
  static TransferLoop& Transfers();
  static TransferLoop* TransfersIfAny();
  // Decoded bytes held by every package (the memory figure of the unload log line).
  static uint64_t TotalLoadedBytes();
};

}  // namespace assets
