#pragma once
// Which content files go into a package and how: raw file or bundle, the bundle's load method, and
// whether a folder shares one bundle or each file gets its own. Used by the package builder and by
// the editor simulation, so both see the same assets.
//
// Rules file (JSON, "korvo-pack.json" at the content root unless given elsewhere):
//   { "Rules": [ { "Match": "Assets/HotUpdateResources/Secret/**", "LoadMethod": "Stream",
//                  "Group": "File" },
//                { "Match": "**.dll.bytes", "Raw": true },
//                { "Match": "Assets/Editor/**", "Ignore": true } ] }
// The first rule whose pattern matches a location wins; the built-in defaults follow the file's
// rules. Patterns: "**" any characters, "*" any except '/', "?" one character except '/'.
// Hidden files, "*.meta", "*.tmp" and the rules file itself are never packed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetTypes.h"
#include "platform/engine/Result.h"

namespace assets {

enum class BundleGroup { Folder, File };

struct PackRule {
  std::string match;
  bool ignore = false;
  bool raw = false;
  LoadMethod loadMethod = LoadMethod::Plain;
  BundleGroup group = BundleGroup::Folder;
};

inline constexpr std::string_view kRulesFileName = "korvo-pack.json";

bool GlobMatch(std::string_view pattern, std::string_view text);

class PackRules {
 public:
  std::vector<PackRule> rules;  // the file's rules, then the defaults

  static PackRules Defaults();
  static engine::Result<PackRules> Parse(std::string_view json);
  // `rulesFile` if given, else the content root's rules file if present, else the defaults.
  static engine::Result<PackRules> Load(const std::filesystem::path& contentRoot,
                                        const std::optional<std::filesystem::path>& rulesFile);
  PackRule RuleFor(std::string_view location) const;
};

struct ContentFile {
  std::string location;  // path relative to the content root, '/' separated
  std::filesystem::path source;
  AssetKind kind = AssetKind::Text;
  bool raw = false;
  LoadMethod loadMethod = LoadMethod::Plain;
  std::string bundleName;  // raw files: their location
};

// The content file for `location` under `rules` (kind, raw flag, load method, bundle name).
ContentFile MakeContentFile(std::string location, std::filesystem::path source,
                            const PackRules& rules);

// Every packable file under `contentRoot`, sorted by location.
engine::Result<std::vector<ContentFile>> ScanContent(const std::filesystem::path& contentRoot,
                                                     const PackRules& rules);

}  // namespace assets
