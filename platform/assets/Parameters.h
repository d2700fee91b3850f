#pragma once
// What a package is initialised with: the pluggable services the game supplies and one parameter
// set per play mode.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/ManifestSignature.h"
#include "platform/assets/ReadStream.h"

// ---- Services -----------------------------------------------------------------------------------
// Pluggable services a package is initialised with. The asset system only calls them; the game
// supplies the implementations (decryption, built-in file list, CDN addresses).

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

// ---- Initialisation parameters ------------------------------------------------------------------
// How a package is initialised, one parameter set per play mode. Each carries the decoder's
// limits (DecodeLimits: e.g. the decoded size cap of a texture) for the package's assets.

namespace assets {

// Reads the content folder directly (no build step). Locations are paths relative to it.
struct EditorSimulateParameters {
  std::filesystem::path contentRoot;
  std::optional<std::filesystem::path> rulesFile;  // default: the content root's rules file
  std::string packageVersion = "Simulate";
  DecodeLimits limits;
};

// The publisher key (`manifestKey`, null: manifests are not authenticated): a built-in manifest
// that carries a signature file is used only if it verifies; without one it is trusted as part of
// the app. Every manifest from the CDN or the cache must verify (see ManifestSignature.h).

// Reads the package built into the app: "<buildinRoot>/<package name>/" holds the version file,
// the manifest and the bundle files as the package builder wrote them.
struct OfflineParameters {
  std::filesystem::path buildinRoot;
  std::shared_ptr<IDecryptionServices> decryptionServices;
  DecodeLimits limits;
  std::shared_ptr<const ManifestKey> manifestKey;
};

// Cache under `cacheRoot` ("<cacheRoot>/<package name>/"), filled from the built-in files
// ("<buildinRoot>/<package name>/", those the built-in query names) and the CDN (remote services).
// Initialisation loads the version saved by the last complete update from the cache, else the
// built-in package's version, else none (a first start: the manifest update brings one); files
// are looked up in the cache, then among the built-in files. Everything that enters the cache is
// checked against the manifest (plain file name, size, MD5), written under a temporary name and
// renamed (see FileCache, TransferLoop, HostedOperations).
struct HostedParameters {
  std::filesystem::path buildinRoot;
  std::filesystem::path cacheRoot;
  std::shared_ptr<IDecryptionServices> decryptionServices;
  std::shared_ptr<IBuildinQueryServices> buildinQueryServices;
  std::shared_ptr<IDeliveryQueryServices> deliveryQueryServices;
  std::shared_ptr<IRemoteServices> remoteServices;
  DecodeLimits limits;
  std::shared_ptr<const ManifestKey> manifestKey;
};

using InitializeParameters =
    std::variant<EditorSimulateParameters, OfflineParameters, HostedParameters>;

}  // namespace assets
