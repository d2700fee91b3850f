#pragma once
// One loaded (or loading) asset or raw file of a package, shared by every handle on it. The
// package counts the handles that have not been released; an entry with none can be unloaded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetTypes.h"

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
