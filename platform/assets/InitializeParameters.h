#pragma once
// How a package is initialised, one parameter set per play mode.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/assets/Services.h"

namespace assets {

// Reads the content folder directly (no build step). Locations are paths relative to it.
struct EditorSimulateParameters {
  std::filesystem::path contentRoot;
  std::optional<std::filesystem::path> rulesFile;  // default: the content root's rules file
  std::string packageVersion = "Simulate";
};

// Reads the package built into the app: "<buildinRoot>/<package name>/" holds the version file,
// the manifest and the bundle files as the package builder wrote them.
struct OfflineParameters {
  std::filesystem::path buildinRoot;
  std::shared_ptr<IDecryptionServices> decryptionServices;
};

// Cache under `cacheRoot`, filled from the built-in files and the CDN. Initialisation reads the
// cached current version and manifest (FileCache folder "<cacheRoot>/<package name>/"); the
// package then finds bundle files through a FileLocator over FileCache::PathOf, and the version
// request, manifest update, unpacker and downloader write only through FileCache::Write (names
// checked, size and MD5 verified, temporary name then rename). Not available yet: initialising in
// this mode fails with an error.
struct HostedParameters {
  std::filesystem::path buildinRoot;
  std::filesystem::path cacheRoot;
  std::shared_ptr<IDecryptionServices> decryptionServices;
  std::shared_ptr<IBuildinQueryServices> buildinQueryServices;
  std::shared_ptr<IDeliveryQueryServices> deliveryQueryServices;
  std::shared_ptr<IRemoteServices> remoteServices;
};

using InitializeParameters =
    std::variant<EditorSimulateParameters, OfflineParameters, HostedParameters>;

}  // namespace assets
