#pragma once
// The handles of a package's loads: the shared entry they reference, their common base, the asset,
// raw-file and scene handles.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/AssetTypes.h"
#include "platform/assets/AsyncOperation.h"

// ---- AssetEntry ---------------------------------------------------------------------------------
// One loaded (or loading) asset or raw file of a package, shared by every handle on it. The
// package counts the handles that have not been released; an entry with none can be unloaded.

namespace assets {

class AsyncOperation;
class HandleBase;

struct AssetEntry {
  std::string location;  // resolved, with extension
  AssetKind kind = AssetKind::Text;
  bool raw = false;
  int bundleIndex = -1;  // manifest bundle, -1 in editor simulation

  OperationStatus status = OperationStatus::None;
  std::string error;
  std::shared_ptr<Asset> asset;
  std::shared_ptr<const std::vector<uint8_t>> rawData;
  std::string rawFilePath;
  uint64_t byteSize = 0;

  int32_t refCount = 0;
  std::vector<std::weak_ptr<HandleBase>> waiters;  // handles to notify on completion
  std::shared_ptr<AsyncOperation> loadOperation;   // pending asynchronous load

  bool IsDone() const {
    return status == OperationStatus::Succeed || status == OperationStatus::Failed;
  }
  // Records the result and notifies the waiting handles (once).
  void Complete(OperationStatus result, std::string errorText);
};

}  // namespace assets

// ---- HandleBase ---------------------------------------------------------------------------------
// Common part of asset and raw-file handles: a reference on one package entry, counted once. The
// reference goes with the handle: when its last shared_ptr is dropped (the owner destroyed, a
// routine's frame gone, a load cut short), or earlier by Release, which is idempotent. An owner
// that keeps an asset loaded keeps its handle, in a member or a list; nobody releases by hand to
// balance a count. Released, the entry stays loaded until the package unloads unused assets.
//
// Handles are awaitable by routines (IsDone) and report completion to subscribers, at once when
// they are already done, else from the asset system's per-frame update.

namespace assets {

class HandleBase : public std::enable_shared_from_this<HandleBase> {
 public:
  explicit HandleBase(std::shared_ptr<AssetEntry> entry);
  virtual ~HandleBase() { Release(); }
  HandleBase(const HandleBase&) = delete;
  HandleBase& operator=(const HandleBase&) = delete;

  // False once released.
  bool IsValid() const { return entry_ != nullptr; }
  OperationStatus Status() const;
  std::string LastError() const;
  bool IsDone() const;
  float Progress() const { return IsDone() ? 1.0f : 0.0f; }
  std::string Location() const { return entry_ ? entry_->location : std::string(); }

  // Gives the reference back now (every holder of this handle then sees it released); later
  // calls, and the handle's end, do nothing more.
  void Release();
  // Completes a pending load at once.
  void WaitForAsyncComplete();
  void ClearCompleted() { completed_.Clear(); }

 protected:
  void AddCompletedImpl(std::function<void()> fn);
  const std::shared_ptr<AssetEntry>& entry() const { return entry_; }

 private:
  friend struct AssetEntry;
  void NotifyCompleted() { completed_.InvokeOnce(); }

  std::shared_ptr<AssetEntry> entry_;
  CompletionList completed_;
};

// Registers `handle` on its entry so completion reaches it; used by the package.
void AttachHandle(const std::shared_ptr<AssetEntry>& entry,
                  const std::shared_ptr<HandleBase>& handle);

}  // namespace assets

// ---- AssetHandle --------------------------------------------------------------------------------
// Handle of an asset load (synchronous or asynchronous, typed or untyped).

namespace engine {
class Transform;
}

namespace assets {

class InstantiateOperation;

class AssetHandle : public HandleBase {
 public:
  using HandleBase::HandleBase;

  // The loaded asset; nullptr unless the load succeeded and the handle is not released.
  std::shared_ptr<Asset> AssetObject() const;
  // The asset as T; nullptr when it is of another type.
  template <class T>
  std::shared_ptr<T> GetAssetObject() const {
    return std::dynamic_pointer_cast<T>(AssetObject());
  }

  void AddCompleted(std::function<void(AssetHandle&)> fn) {
    AddCompletedImpl(fn ? std::function<void()>([this, fn] { fn(*this); }) : nullptr);
  }

  // New instances of a template asset. The asynchronous form creates the instance at the asset
  // system's next update (or at once with WaitForAsyncComplete); with a parent the instance keeps
  // its authored local placement under it, else it becomes a root of the active scene.
  std::shared_ptr<InstantiateOperation> InstantiateAsync(engine::Transform* parent = nullptr);
  std::shared_ptr<InstantiateOperation> InstantiateSync(engine::Transform* parent = nullptr);

 private:
  friend class Package;
};

}  // namespace assets

// ---- RawFileHandle ------------------------------------------------------------------------------
// Handle of a raw file load: the file's bytes, as packed (no decoding).

namespace assets {

class RawFileHandle : public HandleBase {
 public:
  using HandleBase::HandleBase;

  // The bytes; nullptr unless the load succeeded and the handle is not released.
  std::shared_ptr<const std::vector<uint8_t>> GetRawFileData() const;
  std::optional<std::string> GetRawFileText() const;
  // Path of the file on disk (empty when released or failed); its bytes are the raw data only
  // for plain files.
  std::string GetRawFilePath() const;

  void AddCompleted(std::function<void(RawFileHandle&)> fn) {
    AddCompletedImpl(fn ? std::function<void()>([this, fn] { fn(*this); }) : nullptr);
  }
};

}  // namespace assets

// ---- SceneHandle --------------------------------------------------------------------------------
// A scene load: loads the scene document, then creates the scene through the engine's scene
// manager (Single replaces the loaded scenes, Additive adds one). With suspendLoad the document is
// loaded but the scene is only created after UnSuspend. Completes exactly once, also on failure.

namespace engine {
class Scene;
}

namespace assets {

class Package;

class SceneHandle : public AsyncOperation {
 public:
  SceneHandle(std::shared_ptr<AssetHandle> documentHandle, SceneLoadMode mode, bool suspendLoad);
  static std::shared_ptr<SceneHandle> Failed(std::string error);

  SceneLoadMode Mode() const { return mode_; }
  const std::string& Location() const { return location_; }
  // The created scene while it is loaded; nullptr before success and after it was unloaded.
  engine::Scene* GetScene() const;
  // Lets a suspended load create its scene (at the next update).
  void UnSuspend() { suspended_ = false; }
  bool IsSuspended() const { return suspended_; }

 protected:
  void OnUpdate() override { Step(false); }
  void OnWaitForAsyncComplete() override { Step(true); }
  void OnAbort() override;

 private:
  void Step(bool now);

  std::shared_ptr<AssetHandle> document_;  // dropped once the scene exists or the load failed
  SceneLoadMode mode_;
  bool suspended_;
  std::string location_;
  engine::Scene* scene_ = nullptr;
  int sceneId_ = 0;
};

}  // namespace assets
