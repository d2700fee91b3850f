#include "startup/PackageAdapters.h"

#include <utility>

#include "core/Exceptions.h"
#include "startup/BundleStream.h"
#include "startup/StreamingAssetsHelper.h"

namespace korvo {

GameQueryServices::GameQueryServices() : files_(StreamingAssetsHelper::Files()) {}

bool GameQueryServices::QueryStreamingAssets(const std::string& /*packageName*/,
                                             const std::string& fileName) {
  return files_->count(fileName) != 0;
}

bool DefaultDeliveryQueryServices::QueryDeliveryFiles(const std::string& /*packageName*/,
                                                      const std::string& /*fileName*/) {
  return false;
}

assets::DeliveryFileInfo DefaultDeliveryQueryServices::GetDeliveryFileInfo(
    const std::string& /*packageName*/, const std::string& /*fileName*/) {
  throw NotImplemented("GetDeliveryFileInfo is not implemented");
}

RemoteServices::RemoteServices(std::string defaultHostServer, std::string fallbackHostServer)
    : _defaultHostServer(std::move(defaultHostServer)),
      _fallbackHostServer(std::move(fallbackHostServer)) {}

std::string RemoteServices::GetRemoteMainURL(const std::string& fileName) {
  return _defaultHostServer + "/" + fileName;
}

std::string RemoteServices::GetRemoteFallbackURL(const std::string& fileName) {
  return _fallbackHostServer + "/" + fileName;
}

uint64_t GameDecryptionServices::LoadFromFileOffset(const assets::DecryptFileInfo& /*info*/) {
  return BundleStream::OFFSET;
}

std::vector<uint8_t> GameDecryptionServices::LoadFromMemory(
    const assets::DecryptFileInfo& /*info*/) {
  throw NotImplemented("LoadFromMemory is not implemented");
}

std::unique_ptr<assets::ReadStream> GameDecryptionServices::LoadFromStream(
    const assets::DecryptFileInfo& info) {
  return std::make_unique<BundleStream>(info.FilePath, FileMode::Open, FileAccess::Read,
                                        FileShare::Read);
}

uint32_t GameDecryptionServices::GetManagedReadBufferSize() {
  return 1024;
}

}  // namespace korvo
