/*
 * Decides from an ordered list of glob rules which files under a content root are packed and into
 * which bundle. The rule list comes from Load, which parses a rules file or falls back to
 * Defaults; ScanContent then walks the folder, asks RuleFor about each location, and lets
 * MakeContentFile turn the winning rule into a raw flag, load method and bundle name. Order
 * matters throughout: the first match wins, so parsed rules stand before the defaults and the
 * catch-all "**" closes the list.
 */
#include "platform/assets/PackRules.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/assets/FileUtil.h"
#include "platform/assets/Manifest.h"

namespace assets {

namespace {

// The pattern must cover the whole of `t`, not just a part. Plain characters are consumed in the
// loop; a star tries each length for itself, shortest first, and recurses on what is left.
bool GlobAt(std::string_view p, std::string_view t) {
  while (!p.empty()) {
    if (p.substr(0, 2) == "**") {
      std::string_view rest = p.substr(2);
      // `i` reaches t.size(), so "**" may also take nothing or all the rest. In "**.dll.bytes"
      // against "a/b.dll.bytes" it succeeds after taking "a/b".
      for (size_t i = 0; i <= t.size(); ++i)
        if (GlobAt(rest, t.substr(i))) return true;
      return false;
    }
    if (p.front() == '*') {
      std::string_view rest = p.substr(1);
      for (size_t i = 0; i <= t.size(); ++i) {
        if (GlobAt(rest, t.substr(i))) return true;
        if (i < t.size() && t[i] == '/') return false;
      }
      return false;
    }
    if (t.empty()) return false;
    if (p.front() == '?' ? t.front() == '/' : p.front() != t.front()) return false;
    p.remove_prefix(1);
    t.remove_prefix(1);
  }
  return t.empty();
}

std::string FolderOf(std::string_view location) {
  size_t slash = location.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(location.substr(0, slash));
}

bool NeverPacked(std::string_view location) {
  size_t slash = location.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? location : location.substr(slash + 1);
  // Compares the whole location, so only the file at the content root is meant; one of the same
  // name in a subfolder is left to the rules.
  if (location == kRulesFileName) return true;
  if (name.empty() || name.front() == '.') return true;
  // Nor anything in a hidden folder (a tool's staging folder, a version-control folder).
  if (location.front() == '.' || location.find("/.") != std::string_view::npos) return true;
  auto endsWith = [&](std::string_view s) {
    return name.size() >= s.size() && name.substr(name.size() - s.size()) == s;
  };
  return endsWith(".meta") || endsWith(".tmp");
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view text) {
  return GlobAt(pattern, text);
}

// The raw rules have to come before "**", which would otherwise win for every file.
PackRules PackRules::Defaults() {
  PackRules r;
  PackRule dll;
  dll.match = "**.dll.bytes";
  dll.raw = true;
  r.rules.push_back(dll);
  PackRule list;
  list.match = "**BuildinFileManifest*";
  list.raw = true;
  r.rules.push_back(list);
  PackRule all;
  all.match = "**";
  r.rules.push_back(all);
  return r;
}

engine::Result<PackRules> PackRules::Parse(std::string_view text) {
  using Json = nlohmann::ordered_json;
  auto fail = [](const std::string& e) { return engine::Fail("Invalid rules : " + e); };
  // The last argument turns parse exceptions off, so malformed text arrives as a discarded value.
  // Missing or wrongly typed members still throw and are caught below.
  Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return fail("not a JSON object");
  PackRules out;
  try {
    const Json& list = root.at("Rules");
    if (!list.is_array()) return fail("Rules is not an array");
    for (const Json& j : list) {
      PackRule r;
      r.match = j.at("Match").get<std::string>();
      r.ignore = j.value("Ignore", false);
      r.raw = j.value("Raw", false);
      if (j.contains("LoadMethod")) {
        auto m = ParseLoadMethod(j.at("LoadMethod").get<std::string>());
        if (!m) return fail("unknown load method in rule " + r.match);
        r.loadMethod = *m;
      }
      std::string group = j.value("Group", std::string("Folder"));
      if (group == "File") {
        r.group = BundleGroup::File;
      } else if (group != "Folder") {
        return fail("unknown group in rule " + r.match);
      }
      out.rules.push_back(std::move(r));
    }
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
  // A "**" rule in the file therefore hides all the defaults, including the raw one for
  // "**.dll.bytes".
  for (PackRule& d : Defaults().rules) out.rules.push_back(std::move(d));
  return out;
}

engine::Result<PackRules> PackRules::Load(const std::filesystem::path& contentRoot,
                                          const std::optional<std::filesystem::path>& rulesFile) {
  std::filesystem::path path = rulesFile ? *rulesFile : contentRoot / std::string(kRulesFileName);
  std::error_code ec;
  // Only the default path may be absent. A rules file named by the caller has to be readable, else
  // the load fails.
  if (!rulesFile && !std::filesystem::exists(path, ec)) return Defaults();
  auto text = ReadFileText(path);
  if (!text) return engine::Fail(text.error());
  return Parse(text.value());
}

PackRule PackRules::RuleFor(std::string_view location) const {
  for (const PackRule& r : rules)
    if (GlobMatch(r.match, location)) return r;
  return PackRule{"**"};
}

ContentFile MakeContentFile(std::string location, std::filesystem::path source,
                            const PackRules& rules) {
  // Looked up before `location` is moved from.
  PackRule rule = rules.RuleFor(location);
  ContentFile f;
  f.location = std::move(location);
  f.source = std::move(source);
  f.kind = AssetKindFromLocation(f.location);
  f.raw = rule.raw;
  f.loadMethod = rule.loadMethod;
  if (f.raw || rule.group == BundleGroup::File) {
    f.bundleName = f.location;
  } else {
    f.bundleName = FolderOf(f.location);
    if (f.bundleName.empty()) f.bundleName = "root";
  }
  // A bundle has one load method, so the suffix keeps files of one folder with different methods
  // in separate bundles.
  if (!f.raw && f.loadMethod != LoadMethod::Plain)
    f.bundleName += "#" + std::string(LoadMethodName(f.loadMethod));
  return f;
}

engine::Result<std::vector<ContentFile>> ScanContent(const std::filesystem::path& contentRoot,
                                                     const PackRules& rules) {
  std::error_code ec;
  if (!std::filesystem::is_directory(contentRoot, ec))
    return engine::Fail("Content folder not found : " + contentRoot.string());
  std::vector<ContentFile> files;
  auto it = std::filesystem::recursive_directory_iterator(contentRoot, ec);
  if (ec) return engine::Fail("Cannot read content folder : " + contentRoot.string());
  // Advanced with an error code: a folder that cannot be read mid-walk fails the scan instead
  // of throwing out of it.
  std::error_code walk;
  for (; it != std::filesystem::recursive_directory_iterator(); it.increment(walk)) {
    if (walk) break;
    const std::filesystem::directory_entry& entry = *it;
    if (!entry.is_regular_file(ec)) continue;
    std::string location = entry.path().lexically_relative(contentRoot).generic_string();
    if (NeverPacked(location) || !IsSafeLocation(location)) continue;
    PackRule rule = rules.RuleFor(location);
    if (rule.ignore) continue;
    // Comes after the ignore test, so an overlong location fails the scan only if it would be
    // packed.
    if (location.size() > 0xffff)
      return engine::Fail("Location too long : " + location.substr(0, 200));
    files.push_back(MakeContentFile(location, entry.path(), rules));
  }
  // An error also ends the walk; without this test a partial list would pass for the full one.
  if (walk) return engine::Fail("Cannot read content folder : " + contentRoot.string());
  // Directory order is unspecified; sorting gives the same list for the same files on every
  // machine.
  std::sort(files.begin(), files.end(),
            [](const ContentFile& a, const ContentFile& b) { return a.location < b.location; });
  return files;
}

}  // namespace assets
