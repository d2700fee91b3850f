#pragma once
// Completes when a template pool's template has loaded: Succeed with the template, Failed with
// "AssetObject is null." when the load gave none, "AssetOperationHandle is invalid." when the
// pool's handle was released (the pool was destroyed) before that. The pool owns the handle; the
// operation only watches it, so it keeps no reference of its own.

#include <memory>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/Handles.h"

namespace korvo {

class CreatePoolOperation : public assets::AsyncOperation {
 public:
  enum class ESteps : int32_t { None = 0, Waiting = 1, Done = 2 };

  explicit CreatePoolOperation(std::shared_ptr<assets::AssetHandle> handle) : _handle(handle) {}

  ESteps steps() const { return _steps; }

 protected:
  void OnStart() override;
  void OnUpdate() override;
  void OnWaitForAsyncComplete() override;

 private:
  std::weak_ptr<assets::AssetHandle> _handle;
  ESteps _steps = ESteps::None;
};

}  // namespace korvo
