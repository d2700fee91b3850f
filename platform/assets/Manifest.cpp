/*
 * Writes the package manifest as JSON, reads it back and checks it. Parse fills a Manifest field
 * by field and then hands it to Validate, so a manifest read from text and one built in memory
 * pass the same rules. Validate checks the package name and version first, then bundle by bundle,
 * and stops at the first problem, whose text becomes the error. The name checks also serve the
 * package before it builds a path from a name or version.
 */
#include "platform/assets/Manifest.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <set>

namespace assets {

using Json = nlohmann::ordered_json;

namespace {

// A non-negative whole number. Manifests arrive from the network: converting a float beyond the
// integer's range is undefined behaviour, and a negative number would wrap to a huge size.
std::optional<uint64_t> WholeNumber(const Json& j) {
  // The JSON parser stores a whole number without a sign as unsigned, so -5 passes neither test
  // and ends as nullopt.
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_float()) {
    double d = j.get<double>();
    // The bound is 2^64 and exclusive: the largest uint64_t has no exact double and would round up
    // to it. NaN fails the first comparison; 1234.0 passes, 1234.5 does not.
    if (d >= 0 && d < 18446744073709551616.0 && d == std::floor(d)) return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

bool IsHexMd5(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string ValidateBundle(const BundleInfo& b) {
  std::string who = "Bundle '" + b.bundleName + "'";
  if (b.bundleName.empty()) return "Bundle with an empty name";
  if (!IsSafeFileName(b.fileName)) return who + " has an unsafe file name : " + b.fileName;
  if (!IsHexMd5(b.fileHash)) return who + " has an invalid hash : " + b.fileHash;
  // The encrypted flag must agree with the load method: Plain needs false, the others need true.
  // With Offset32 and encrypted false both sides of == are false, so the bundle is refused.
  if (b.encrypted == (b.loadMethod == LoadMethod::Plain))
    return who + " has load method " + std::string(LoadMethodName(b.loadMethod)) +
           (b.encrypted ? " but is marked encrypted" : " but is not marked encrypted");
  if (b.isRawFile && b.assets.size() != 1) return who + " is a raw file with more than one asset";
  for (const AssetInfo& a : b.assets)
    if (!IsSafeLocation(a.location)) return who + " has an invalid location : " + a.location;
  return {};
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  // The unsigned type matters: as signed chars, the bytes of a non-ASCII UTF-8 name would be
  // negative and fall below 0x20.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

bool IsSafeLocation(std::string_view location) {
  if (location.empty() || location.front() == '/') return false;
  size_t start = 0;
  // The <= lets a trailing slash be seen: for "a/" start becomes 2, the size, and the empty last
  // segment is refused. For "a/b" start ends at 4 and the loop stops.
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

std::string Manifest::ToJson() const {
  // An ordered_json keeps its keys in the order they are set here, so the same manifest gives the
  // same text and thus the same MD5.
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
  return root.dump(1, '\t');
}

std::string Manifest::Validate() const {
  if (!IsSafeNamePart(packageName)) return "Invalid package name : " + packageName;
  if (!IsSafeNamePart(packageVersion)) return "Invalid package version : " + packageVersion;
  std::set<std::string> locations;
  for (const BundleInfo& b : bundles) {
    std::string e = ValidateBundle(b);
    if (!e.empty()) return e;
    // Locations must be unique over the whole manifest, not just in their bundle, since the
    // package's catalog finds one entry per full location.
    for (const AssetInfo& a : b.assets)
      if (!locations.insert(a.location).second) return "Duplicate location : " + a.location;
  }
  return {};
}

std::optional<Manifest> Manifest::Parse(std::string_view text, std::string* error) {
  auto fail = [&](std::string e) -> std::optional<Manifest> {
    if (error) *error = "Invalid manifest : " + e;
    return std::nullopt;
  };
  // The last argument turns parse exceptions off: broken text gives a discarded value, tested
  // next. Wrong types and absent keys further down throw and are caught at the end.
  Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return fail("not a JSON object");
  try {
    auto version = root.contains("FileVersion") ? WholeNumber(root["FileVersion"]) : std::nullopt;
    // A nullopt version also compares unequal, so an absent or fractional FileVersion is refused
    // like a different one.
    if (version != static_cast<uint64_t>(kFileVersion)) return fail("unsupported file version");
    Manifest m;
    m.packageName = root.at("PackageName").get<std::string>();
    m.packageVersion = root.at("PackageVersion").get<std::string>();
    const Json& list = root.at("Bundles");
    if (!list.is_array()) return fail("Bundles is not an array");
    for (const Json& jb : list) {
      BundleInfo b;
      b.bundleName = jb.at("BundleName").get<std::string>();
      b.fileName = jb.at("FileName").get<std::string>();
      auto size = WholeNumber(jb.at("FileSize"));
      if (!size) return fail("bad file size in bundle " + b.bundleName);
      b.fileSize = *size;
      b.fileHash = jb.at("FileHash").get<std::string>();
      b.encrypted = jb.at("Encrypted").get<bool>();
      auto method = ParseLoadMethod(jb.at("LoadMethod").get<std::string>());
      if (!method) return fail("unknown load method in bundle " + b.bundleName);
      b.loadMethod = *method;
      // An optional key: absent means a bundle. The other keys are read with at(), which throws
      // when they are absent.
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
    std::string e = m.Validate();
    if (!e.empty()) return fail(e);
    return m;
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace assets
