#pragma once
// How a package is initialised, one parameter set per play mode. Each carries the decoder's
// limits (DecodeLimits: e.g. the decoded size cap of a texture) for the package's assets.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/Services.h"

namespace assets {

// Reads the content folder directly (no build step). Locations are paths relative to it.
struct EditorSimulateParameters {
  std::filesystem::path contentRoot;
  std::optional<std::filesystem::path> rulesFile;  // default: the content root's rules file
  std::string packageVersion = "Simulate";
  DecodeLimits limits;
};

// Reads the package built into the app: "<buildinRoot>/<package name>/" holds the version file,
// the manifest and the bundle files as the package builder wrote them.
struct OfflineParameters {
  std::filesystem::path buildinRoot;
  std::shared_ptr<IDecryptionServices> decryptionServices;
  DecodeLimits limits;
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
};

using InitializeParameters =
    std::variant<EditorSimulateParameters, OfflineParameters, HostedParameters>;

}  // namespace assets
