/*
 * Converts package manifests to and from JSON and enforces the rules their names, sizes and hashes
 * must meet. Parse checks JSON types and counts while filling the structs, then passes the result
 * to Validate, which applies ValidateBundle to each entry before looking for clashes between
 * entries. ToJson does not validate, so a manifest built in memory needs its own call to Validate.
 * The functions that build the package's file names share their prefix with IsPackageFileName, so
 * the two must change together.
 */
#include "platform/assets/Manifest.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace assets {

using Json = nlohmann::ordered_json;

namespace {

// Accepts both letter cases; 32 digits are the 16 bytes of an MD5 at two digits each.
bool IsHexMd5(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Manifest::kMaxFileNameBytes subtracts this suffix's length as a literal 4, so a longer suffix
// needs that bound changed too.
constexpr std::string_view kTempSuffix = ".tmp";

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A non-negative JSON integer up to `max`; floats (1.5, 1e20, integers too large for 64 bits) and
// negative numbers are refused rather than converted.
std::optional<uint64_t> ReadCount(const Json& j, uint64_t max) {
  uint64_t v = 0;
  // The JSON parser stores non-negative integers as unsigned, so parsed text reaches the signed
  // branch only with negative numbers. A value such as 5.0 is a float and is refused even though
  // it is whole.
  if (j.is_number_unsigned()) {
    v = j.get<uint64_t>();
  } else if (j.is_number_integer()) {
    int64_t i = j.get<int64_t>();
    if (i < 0) return std::nullopt;
    v = static_cast<uint64_t>(i);
  } else {
    return std::nullopt;
  }
  if (v > max) return std::nullopt;
  return v;
}

// A name the package's own files take in the cache: the version file, any version's manifest,
// hash or signature file.
bool IsPackageFileName(std::string_view name, const std::string& packageName) {
  if (name == VersionFileName(packageName)) return true;
  // For package "Main" this refuses "PackageManifest_Main_1.0.json" whatever the version part is,
  // but lets "PackageManifest_Main_notes.txt" through, because the ending must match as well.
  std::string prefix = "PackageManifest_" + packageName + "_";
  return name.substr(0, prefix.size()) == prefix &&
         (EndsWith(name, ".json") || EndsWith(name, ".hash") || EndsWith(name, ".sig"));
}

engine::Result<void> ValidateBundle(const BundleInfo& b) {
  std::string who = "Bundle '" + b.bundleName + "'";
  if (b.bundleName.empty()) return engine::Fail("Bundle with an empty name");
  if (!IsSafeFileName(b.fileName))
    return engine::Fail(who + " has an unsafe file name : " + b.fileName);
  if (b.fileName.size() > Manifest::kMaxFileNameBytes)
    return engine::Fail(who + " has a file name longer than " +
                        std::to_string(Manifest::kMaxFileNameBytes) + " bytes");
  if (b.fileSize > Manifest::kMaxFileSize)
    return engine::Fail(who + " has a file size over the limit : " + std::to_string(b.fileSize));
  if (!IsHexMd5(b.fileHash)) return engine::Fail(who + " has an invalid hash : " + b.fileHash);
  // The flag and the method must agree, and equality here means they contradict each other:
  // encrypted with Plain compares true with true, and unencrypted with Offset32 compares false
  // with false. Both fail.
  if (b.encrypted == (b.loadMethod == LoadMethod::Plain))
    return engine::Fail(
        who + " has load method " + std::string(LoadMethodName(b.loadMethod)) +
        (b.encrypted ? " but is marked encrypted" : " but is not marked encrypted"));
  if (b.isRawFile && b.assets.size() != 1)
    return engine::Fail(who + " is a raw file with more than one asset");
  for (const AssetInfo& a : b.assets)
    if (!IsSafeLocation(a.location))
      return engine::Fail(who + " has an invalid location : " + a.location);
  return {};
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  // The bytes are read as unsigned so that UTF-8 names pass: as a signed char, a byte such as 0xC3
  // would be negative and fail the control character test.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

bool IsSafeLocation(std::string_view location) {
  if (location.empty() || location.front() == '/') return false;
  size_t start = 0;
  // The `<=` catches a trailing slash. For "a/" the second round starts at 2, the size, and finds
  // an empty segment, which is refused. For "a/b" the last segment ends at 3, start becomes 4 and
  // the loop stops.
  while (start <= location.size()) {
    size_t end = location.find('/', start);
    if (end == std::string_view::npos) end = location.size();
    std::string_view seg = location.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    for (unsigned char c : seg)
      if (c < 0x20 || c == '\\' || c == ':') return false;
    start = end + 1;
  }
  return true;
}

// Versions and package names follow the file name rule, so a version like "1.0/2" cannot add a
// folder level to the names built below.
bool IsSafeNamePart(std::string_view text) {
  return IsSafeFileName(text);
}

std::string VersionFileName(std::string_view packageName) {
  return "PackageManifest_" + std::string(packageName) + ".version";
}
std::string ManifestFileName(std::string_view packageName, std::string_view version) {
  return "PackageManifest_" + std::string(packageName) + "_" + std::string(version) + ".json";
}
std::string ManifestHashFileName(std::string_view packageName, std::string_view version) {
  return "PackageManifest_" + std::string(packageName) + "_" + std::string(version) + ".hash";
}
std::string ManifestSignatureFileName(std::string_view packageName, std::string_view version) {
  return "PackageManifest_" + std::string(packageName) + "_" + std::string(version) + ".sig";
}

bool FitsManifestFileNames(std::string_view packageName, std::string_view version) {
  // Leaves 251 bytes for a name before its temporary suffix. The signature name needs no test,
  // being one byte shorter than the manifest name. The version file does need one: with a
  // one-character version, ".version" (8 bytes) is longer than "_1.json" (7).
  constexpr size_t kMaxName = 255 - kTempSuffix.size();
  return ManifestFileName(packageName, version).size() <= kMaxName &&
         ManifestHashFileName(packageName, version).size() <= kMaxName &&
         VersionFileName(packageName).size() <= kMaxName;
}

std::string Manifest::ToJson() const {
  // The ordered JSON type keeps keys in insertion order, so the assignments below fix the layout
  // of the text. Reordering them changes the file's bytes, and with them its hash and signature.
  Json root = Json::object();
  root["FileVersion"] = kFileVersion;
  root["PackageName"] = packageName;
  root["PackageVersion"] = packageVersion;
  Json list = Json::array();
  for (const BundleInfo& b : bundles) {
    Json jb = Json::object();
    jb["BundleName"] = b.bundleName;
    jb["FileName"] = b.fileName;
    jb["FileSize"] = b.fileSize;
    jb["FileHash"] = b.fileHash;
    jb["Encrypted"] = b.encrypted;
    jb["LoadMethod"] = std::string(LoadMethodName(b.loadMethod));
    jb["IsRawFile"] = b.isRawFile;
    Json ja = Json::array();
    for (const AssetInfo& a : b.assets)
      ja.push_back(Json{{"Location", a.location}, {"Kind", std::string(AssetKindName(a.kind))}});
    jb["Assets"] = std::move(ja);
    list.push_back(std::move(jb));
  }
  root["Bundles"] = std::move(list);
  // Indents with one tab per level. The library throws here if a string is not valid UTF-8, and
  // this method does not catch it.
  return root.dump(1, '\t');
}

engine::Result<void> Manifest::Validate() const {
  if (!IsSafeNamePart(packageName)) return engine::Fail("Invalid package name : " + packageName);
  if (!IsSafeNamePart(packageVersion))
    return engine::Fail("Invalid package version : " + packageVersion);
  if (!FitsManifestFileNames(packageName, packageVersion))
    return engine::Fail("Package name and version too long for a file name : " + packageVersion);
  if (bundles.size() > kMaxBundles)
    return engine::Fail("More than " + std::to_string(kMaxBundles) + " bundles");
  // Each file of the cache has one owner: two entries sharing a file name (or one taking the
  // package's own files or another entry's temporary name) would overwrite or shadow each other.
  std::set<std::string> locations, bundleNames, fileNames;
  for (const BundleInfo& b : bundles) {
    // Checked before the inserts, so the sets hold only names and locations that passed the rules
    // for a single bundle.
    if (auto valid = ValidateBundle(b); !valid) return valid;
    if (!bundleNames.insert(b.bundleName).second)
      return engine::Fail("Duplicate bundle name : " + b.bundleName);
    if (!fileNames.insert(b.fileName).second)
      return engine::Fail("Duplicate file name : " + b.fileName);
    // Locations must be unique across the whole manifest, not just within a bundle, so that one
    // location leads to one file.
    for (const AssetInfo& a : b.assets)
      if (!locations.insert(a.location).second)
        return engine::Fail("Duplicate location : " + a.location);
  }
  // A second pass is needed because a temporary name may be listed before the file it belongs to,
  // so the set must be complete. "a.bundle.tmp" is refused when "a.bundle" is also listed, yet
  // passes alone. The package file test uses the stripped name, so
  // "PackageManifest_Main.version.tmp" is refused too.
  for (const std::string& name : fileNames) {
    std::string_view base = name;
    bool temp = EndsWith(base, kTempSuffix);
    if (temp) base.remove_suffix(kTempSuffix.size());
    if (IsPackageFileName(base, packageName))
      return engine::Fail("File name of a package file : " + name);
    if (temp && fileNames.count(std::string(base)))
      return engine::Fail("File name of another file's temporary name : " + name);
  }
  return {};
}

engine::Result<Manifest> Manifest::Parse(std::string_view text) {
  auto fail = [](const std::string& e) { return engine::Fail("Invalid manifest : " + e); };
  // The final false turns parse exceptions off; malformed text gives a discarded value, tested
  // next.
  Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return fail("not a JSON object");
  try {
    // A missing version reads as 0 and is then refused as unsupported, while one of the wrong type
    // gets its own message.
    auto version = root.contains("FileVersion") ? ReadCount(root.at("FileVersion"), INT32_MAX)
                                                : std::optional<uint64_t>(0);
    if (!version) return fail("FileVersion is not a non-negative integer");
    if (*version != kFileVersion) return fail("unsupported file version");
    Manifest m;
    // From here on, at() and get() throw on a missing key or a wrong type, and the handler at the
    // end turns that into a failure.
    m.packageName = root.at("PackageName").get<std::string>();
    m.packageVersion = root.at("PackageVersion").get<std::string>();
    const Json& list = root.at("Bundles");
    if (!list.is_array()) return fail("Bundles is not an array");
    // Validate tests this bound again, but testing it here refuses an oversized list before any
    // bundle is built from it.
    if (list.size() > kMaxBundles)
      return fail("more than " + std::to_string(kMaxBundles) + " bundles");
    for (const Json& jb : list) {
      BundleInfo b;
      b.bundleName = jb.at("BundleName").get<std::string>();
      b.fileName = jb.at("FileName").get<std::string>();
      auto size = ReadCount(jb.at("FileSize"), kMaxFileSize);
      if (!size)
        return fail("FileSize of bundle " + b.bundleName + " is not an integer from 0 to " +
                    std::to_string(kMaxFileSize));
      b.fileSize = *size;
      b.fileHash = jb.at("FileHash").get<std::string>();
      b.encrypted = jb.at("Encrypted").get<bool>();
      auto method = ParseLoadMethod(jb.at("LoadMethod").get<std::string>());
      if (!method) return fail("unknown load method in bundle " + b.bundleName);
      b.loadMethod = *method;
      // Only an absent key defaults to false; a value that is not a boolean still throws.
      b.isRawFile = jb.value("IsRawFile", false);
      for (const Json& ja : jb.at("Assets")) {
        AssetInfo a;
        a.location = ja.at("Location").get<std::string>();
        auto kind = ParseAssetKind(ja.at("Kind").get<std::string>());
        if (!kind) return fail("unknown asset kind of " + a.location);
        a.kind = *kind;
        b.assets.push_back(std::move(a));
      }
      m.bundles.push_back(std::move(b));
    }
    if (auto valid = m.Validate(); !valid) return fail(valid.error());
    return m;
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace assets
