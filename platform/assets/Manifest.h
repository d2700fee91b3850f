#pragma once
// The package manifest: every bundle file and raw file of one package version.
//
// Files of a built package (all in one folder, the package root):
//   "PackageManifest_<package>.version"            the current version text (UTF-8, no newline)
//   "PackageManifest_<package>_<version>.json"     this manifest as JSON
//   "PackageManifest_<package>_<version>.hash"     lower-case hex MD5 of the manifest file
//   "PackageManifest_<package>_<version>.sig"      the publisher's signature of the manifest
//                                                  file, when signed (see ManifestSignature.h)
//   bundle and raw files, named by BundleInfo::fileName (flat names, no folders)
//
// Manifest JSON:
//   { "FileVersion": 1, "PackageName": "Main", "PackageVersion": "1.0.0",
//     "Bundles": [ { "BundleName": "assets/ui", "FileName": "assets_ui_<md5>.bundle",
//                    "FileSize": 1234, "FileHash": "<md5>", "Encrypted": false,
//                    "LoadMethod": "Plain" | "Offset32" | "Stream", "IsRawFile": false,
//                    "Assets": [ { "Location": "Assets/UI/a.png", "Kind": "Texture" } ] } ] }
// A raw file entry has IsRawFile true and exactly one asset: its own location; its file holds the
// raw bytes (after the load method's decoding) instead of a bundle.
//
// Manifests arrive from the network, so Parse validates everything that is used to build a path,
// to index memory or to size a download: file names must be plain names that stay inside the
// package folder and never name another file of the cache (another bundle, a manifest or version
// file, or one of their temporary names); every name the cache derives from them fits a file
// system's 255-byte name limit; sizes and versions are non-negative integers within the bounds
// below, so the sum of every size of a manifest fits in 63 bits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetTypes.h"
#include "platform/engine/Result.h"

namespace assets {

struct AssetInfo {
  std::string location;  // full location with extension, '/' separated
  AssetKind kind = AssetKind::Text;
};

struct BundleInfo {
  std::string bundleName;  // logical name (may hold '/')
  std::string fileName;    // file name in the package folder or cache: no separators
  uint64_t fileSize = 0;
  std::string fileHash;  // lower-case hex MD5 of the file as stored
  bool encrypted = false;
  LoadMethod loadMethod = LoadMethod::Plain;
  bool isRawFile = false;
  std::vector<AssetInfo> assets;
};

struct Manifest {
  static constexpr int32_t kFileVersion = 1;
  // Bounds of what a manifest may declare (kMaxBundles * kMaxFileSize < 2^63).
  static constexpr uint64_t kMaxFileSize = uint64_t{1} << 40;  // 1 TiB
  static constexpr size_t kMaxBundles = size_t{1} << 20;
  // A file name plus the longest suffix the cache adds (".tmp") fits in 255 bytes.
  static constexpr size_t kMaxFileNameBytes = 255 - 4;

  std::string packageName;
  std::string packageVersion;
  std::vector<BundleInfo> bundles;

  std::string ToJson() const;
  // Parses and validates; a failure when the text is not a valid manifest.
  static engine::Result<Manifest> Parse(std::string_view json);
  // Checks the rules of Parse on a manifest built in memory; a failure says which rule is broken.
  engine::Result<void> Validate() const;
};

// True when `name` can be used as a file name inside a folder: not empty, not "." or "..", no
// '/', '\\', ':' or control characters, not starting with '.' (no hidden or relative names).
bool IsSafeFileName(std::string_view name);
// True for a relative '/'-separated location with no empty, "." or ".." segment and no '\\'.
bool IsSafeLocation(std::string_view location);
// True for a package name or version usable inside the manifest file names.
bool IsSafeNamePart(std::string_view text);

std::string VersionFileName(std::string_view packageName);
std::string ManifestFileName(std::string_view packageName, std::string_view version);
std::string ManifestHashFileName(std::string_view packageName, std::string_view version);
std::string ManifestSignatureFileName(std::string_view packageName, std::string_view version);
// True when the manifest, hash, signature and version file names of this package and version, and
// their temporary names, fit in a file name.
bool FitsManifestFileNames(std::string_view packageName, std::string_view version);

}  // namespace assets
