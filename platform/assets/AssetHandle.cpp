/*
 * Reads results out of the entry a handle shares, giving null or an empty value unless the handle
 * still has an entry and its load succeeded.
 */
#include "platform/assets/AssetHandle.h"

#include "platform/assets/RawFileHandle.h"

namespace assets {

std::shared_ptr<Asset> AssetHandle::AssetObject() const {
  const auto& e = entry();
  return e && e->status == OperationStatus::Succeed ? e->asset : nullptr;
}

std::shared_ptr<const std::vector<uint8_t>> RawFileHandle::GetRawFileData() const {
  const auto& e = entry();
  return e && e->status == OperationStatus::Succeed ? e->rawData : nullptr;
}

std::optional<std::string> RawFileHandle::GetRawFileText() const {
  auto data = GetRawFileData();
  // Nullopt means no data is available; a loaded but empty file gives an empty string instead.
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::string RawFileHandle::GetRawFilePath() const {
  const auto& e = entry();
  return e && e->status == OperationStatus::Succeed ? e->rawFilePath : std::string();
}

}  // namespace assets
