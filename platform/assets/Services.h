#pragma once
// Pluggable services a package is initialised with. The asset system only calls them; the game
// supplies the implementations (decryption, built-in file list, CDN addresses).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/ReadStream.h"

namespace assets {

struct DecryptFileInfo {
  std::string BundleName;
  std::string FilePath;  // absolute path of the file on disk
};

// Reads bundles whose manifest entry is marked encrypted, by the entry's load method:
// Offset32 -> LoadFromFileOffset (bytes to skip), Stream -> LoadFromStream (read through a buffer
// of GetManagedReadBufferSize bytes). LoadFromMemory exists for completeness; bundles are never
// built for it. Any exception thrown here fails the load with its message.
class IDecryptionServices {
 public:
  virtual ~IDecryptionServices() = default;
  virtual uint64_t LoadFromFileOffset(const DecryptFileInfo& info) = 0;
  virtual std::vector<uint8_t> LoadFromMemory(const DecryptFileInfo& info) = 0;
  virtual std::unique_ptr<ReadStream> LoadFromStream(const DecryptFileInfo& info) = 0;
  virtual uint32_t GetManagedReadBufferSize() = 0;
};

// Whether a file of a package ships inside the app (hosted mode takes it from there instead of
// downloading it).
class IBuildinQueryServices {
 public:
  virtual ~IBuildinQueryServices() = default;
  virtual bool QueryStreamingAssets(const std::string& packageName,
                                    const std::string& fileName) = 0;
};

struct DeliveryFileInfo {
  std::string DeliveryFilePath;
  uint64_t DeliveryFileOffset = 0;
};

// Files delivered by other means than the CDN (none in this system).
class IDeliveryQueryServices {
 public:
  virtual ~IDeliveryQueryServices() = default;
  virtual bool QueryDeliveryFiles(const std::string& packageName, const std::string& fileName) = 0;
  virtual DeliveryFileInfo GetDeliveryFileInfo(const std::string& packageName,
                                               const std::string& fileName) = 0;
};

// Download addresses of a package file: the main one first, the fallback after it fails.
class IRemoteServices {
 public:
  virtual ~IRemoteServices() = default;
  virtual std::string GetRemoteMainURL(const std::string& fileName) = 0;
  virtual std::string GetRemoteFallbackURL(const std::string& fileName) = 0;
};

}  // namespace assets
