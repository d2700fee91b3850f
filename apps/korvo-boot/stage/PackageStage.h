#pragma once
// Build-time staging of the sample asset package: the package content folder plus the game-logic
// modules (scrambled with the module table) and the metadata images under the module folder,
// packed with the package builder into the CDN folder, and a subset of the package copied into
// the app's built-in folder with the list of those files.

#include <filesystem>
#include <string>
#include <vector>

namespace korvo::stage {

struct StageModule {
  std::string name;            // "FightCore": stored as "<name>.dll.bytes"
  std::filesystem::path file;  // the module's shared library
};

struct StageOptions {
  std::filesystem::path content;  // package content folder (with its rules file)
  std::filesystem::path work;     // scratch folder: the staged content (replaced)
  std::filesystem::path out;      // CDN folder: the built package (replaced)
  std::vector<StageModule> modules;
  std::vector<std::filesystem::path> metadata;  // copied plain as "<file name>"
  std::string packageName = "Main";
  // The package version is this base, "-" and the first 8 hex digits of the staged content's
  // MD5, so a changed content always gets a new version.
  std::string versionBase = "1.0.0";

  // Built-in files: bundles holding an asset whose location matches one of these patterns are
  // copied to "<buildin>/<package name>/" with the version and manifest files; their file names
  // go to the built-in file list `buildinList` ({"BuildinFiles": [...]}).
  std::filesystem::path buildin;
  std::filesystem::path buildinList;
  std::vector<std::string> buildinMatch;
};

struct StageResult {
  bool ok = false;
  std::string error;
  std::string version;
  int files = 0;
  int buildinFiles = 0;
};

// Folder of the logic modules inside the package.
inline constexpr const char* kModuleFolder = "Assets/HotUpdateResources/Dll/";

StageResult StagePackage(const StageOptions& options);

}  // namespace korvo::stage
