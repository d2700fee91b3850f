#pragma once
// Handle of an asset load (synchronous or asynchronous, typed or untyped).

#include <functional>
#include <memory>

#include "platform/assets/HandleBase.h"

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
