#pragma once
// Handle of a raw file load: the file's bytes, as packed (no decoding).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/HandleBase.h"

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
