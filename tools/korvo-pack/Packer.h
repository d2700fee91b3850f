#pragma once
// Builds an asset package from a content folder: the bundle and raw files, the manifest of the
// version, its hash file and the version file (see platform/assets/Manifest.h for the layout).
// Every file is written under a temporary name and renamed; the version file is written last, so
// a reader never sees a version whose manifest or bundles are incomplete.
//
// Bundle and raw file names are "<flattened bundle name>_<md5>.bundle" / ".rawfile": a changed file
// gets a new name, so the files of several versions can sit side by side in one folder or cache.
// Plain files are stored as they are, Offset32 files get 32 bytes of padding in front, Stream
// files are scrambled as a whole with the resources table.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/assets/Manifest.h"

namespace korvo::pack {

struct PackOptions {
  std::filesystem::path contentRoot;
  std::filesystem::path outDir;
  std::string packageName = "Main";
  std::string packageVersion;
  std::optional<std::filesystem::path> rulesFile;
};

struct PackResult {
  bool ok = false;
  std::string error;
  assets::Manifest manifest;
  int bundleCount = 0;
  int rawFileCount = 0;
};

PackResult BuildPackage(const PackOptions& options);

// "Assets/UI#Stream" -> "assets_ui_stream": safe, lower-case, at most 96 characters.
std::string FlattenBundleName(std::string_view bundleName);

}  // namespace korvo::pack
