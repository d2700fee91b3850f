#pragma once
// Creates one instance of a template asset. Waits for the template's load when it is still
// pending, then instantiates at the next update (or at once with WaitForAsyncComplete). Cancel
// before completion fails it with "User cancelled !" and creates nothing.

#include <memory>
#include <string>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/Handles.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace assets {

class InstantiateOperation : public AsyncOperation {
 public:
  InstantiateOperation(std::shared_ptr<AssetEntry> entry, engine::Transform* parent);

  // The created instance; nullptr before success or once it was destroyed.
  engine::SceneObject* Result() const { return result_.Get(); }
  void Cancel();

 protected:
  void OnUpdate() override;
  void OnWaitForAsyncComplete() override;

 private:
  void TryCreate(bool waitForLoad);

  std::shared_ptr<AssetEntry> entry_;
  engine::Ref<engine::Transform> parent_;
  bool hasParent_;
  engine::Ref<engine::SceneObject> result_;
};

}  // namespace assets
