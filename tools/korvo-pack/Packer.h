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
//
// Extra inputs join the content folder's files (replacing one at the same location): the logic
// modules, placed at "Assets/HotUpdateResources/Dll/<name>.dll.bytes" and scrambled as a whole
// with the module table, and plain raw inputs at a location of their own (the metadata images).
//
// Built-in files: the bundles that a built-in pattern selects (matching the bundle name, the file
// name or any asset location) are copied, with the version's manifest, hash and version files,
// into "<buildinOut>/<package>/", and their file names are listed in the built-in file list
// {"BuildinFiles": [...]} (the app's "BuildinFileManifest" resource).
//
// Signing: with a signing key (an Ed25519 private key in PEM) the manifest's signature file is
// written beside its hash file, wherever the manifest goes (see ManifestSignature.h); the other
// files are the same with or without it.
//
// Content version: instead of a given version, "<base>-" and the first 8 hex digits of an MD5
// over the package's inputs (each location with the MD5 of its bytes as packed, modules
// scrambled, plus the rules file), so a changed content always gets a new version and an
// unchanged one keeps its version.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/Manifest.h"

namespace korvo::pack {

struct ExtraInput {
  std::string location;
  std::filesystem::path source;
  bool scrambleAsModule = false;
};

inline constexpr const char* kModuleFolder = "Assets/HotUpdateResources/Dll/";

// "--module FightCore=<path>": the module's location and source, scrambled.
ExtraInput ModuleInput(const std::string& name, std::filesystem::path source);
// "--raw <location>=<path>": plain.
ExtraInput RawInput(std::string location, std::filesystem::path source);

struct PackOptions {
  std::filesystem::path contentRoot;
  std::filesystem::path outDir;
  std::string packageName = "Main";
  std::string packageVersion;
  std::optional<std::filesystem::path> rulesFile;
  // The version base of a content version; `packageVersion` must then be empty.
  std::optional<std::string> versionFromContent;
  std::vector<ExtraInput> extraInputs;
  std::vector<std::string> buildinPatterns;         // globs, as in the rules file
  std::optional<std::filesystem::path> buildinOut;  // the app's built-in root folder
  // Default: "Resources/BuildinFileManifest.json" beside the built-in root folder.
  std::optional<std::filesystem::path> buildinList;
  std::optional<std::filesystem::path> signKey;  // none: the package is not signed
};

struct PackResult {
  bool ok = false;
  std::string error;
  assets::Manifest manifest;
  std::string packageVersion;  // the given one or the content version
  int bundleCount = 0;
  int rawFileCount = 0;
  std::vector<std::string> buildinFiles;  // file names, in manifest order
};

PackResult BuildPackage(const PackOptions& options);

// "Assets/UI#Stream" -> "assets_ui_stream": safe, lower-case, at most 96 characters.
std::string FlattenBundleName(std::string_view bundleName);

}  // namespace korvo::pack
