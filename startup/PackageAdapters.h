#pragma once
// The adapters the updater hands to the package "Main" in its initialisation parameters: which
// files are built in, which arrive by delivery (none), where the CDN serves a file, and how
// bundles are decrypted.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/Parameters.h"

namespace korvo {

// Built-in file query: a file is built in when the app's built-in list names it. Created on the
// main thread, which reads the current context's list then and keeps it, so that a query from
// another thread never reads resources of the engine context.
class GameQueryServices : public assets::IBuildinQueryServices {
 public:
  GameQueryServices();
  bool QueryStreamingAssets(const std::string& packageName, const std::string& fileName) override;

 private:
  std::shared_ptr<const std::set<std::string>> files_;
};

// Delivery query: no package file arrives by any way other than the CDN or the app itself.
class DefaultDeliveryQueryServices : public assets::IDeliveryQueryServices {
 public:
  bool QueryDeliveryFiles(const std::string& packageName, const std::string& fileName) override;
  // Never asked, since no file is a delivery file; throws korvo::NotImplemented.
  assets::DeliveryFileInfo GetDeliveryFileInfo(const std::string& packageName,
                                               const std::string& fileName) override;
};

// Download addresses: a package file's name behind the CDN base URL, joined with "/" as given
// (no trimming, so a base ending in "/" gives a double slash).
class RemoteServices : public assets::IRemoteServices {
 public:
  RemoteServices(std::string defaultHostServer, std::string fallbackHostServer);

  std::string GetRemoteMainURL(const std::string& fileName) override;
  std::string GetRemoteFallbackURL(const std::string& fileName) override;

 private:
  std::string _defaultHostServer;
  std::string _fallbackHostServer;
};

// Bundle decryption: offset bundles start 32 bytes into their file, stream bundles are read
// through BundleStream in 1024-byte reads, and loading from memory is refused (bundles are never
// built for it).
class GameDecryptionServices : public assets::IDecryptionServices {
 public:
  uint64_t LoadFromFileOffset(const assets::DecryptFileInfo& info) override;
  // Throws korvo::NotImplemented.
  std::vector<uint8_t> LoadFromMemory(const assets::DecryptFileInfo& info) override;
  // A BundleStream on info.FilePath; throws korvo::FileNotFound when the file cannot be opened.
  std::unique_ptr<assets::ReadStream> LoadFromStream(const assets::DecryptFileInfo& info) override;
  uint32_t GetManagedReadBufferSize() override;
};

}  // namespace korvo
