/*
 * Turns a content folder plus extra inputs into package files and a manifest that describes them.
 * BuildPackage drives it all: it collects and sorts the inputs, reads each one through a shared
 * lambda, and passes raw files and built bundles to MakeFile, which applies the load method,
 * hashes the result and derives the file name. The finished files wait in memory until the
 * version, manifest and optional signature exist; only then does writing begin. A failed step ends
 * the build through one lambda that stores its reason in the result.
 */
#include "tools/korvo-pack/Packer.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/BoxKorvoDll.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/ManifestSignature.h"
#include "platform/assets/PackRules.h"

namespace korvo::pack {

namespace {

// Works on its own copy of the content and returns the bytes to be stored. With the header's 32
// bytes of padding, 100 bytes of Offset32 content come back as 132, zeros first, while EncryptRes
// changes Stream content in place.
std::vector<uint8_t> ApplyLoadMethod(assets::LoadMethod method, std::vector<uint8_t> content) {
  switch (method) {
    case assets::LoadMethod::Plain:
      return content;
    case assets::LoadMethod::Offset32: {
      std::vector<uint8_t> out(assets::kBundleFileOffset, 0);
      out.insert(out.end(), content.begin(), content.end());
      return out;
    }
    case assets::LoadMethod::Stream:
      BoxKorvoDll::EncryptRes(content);
      return content;
  }
  return content;
}

// One output file held in memory until every check has passed: its manifest entry and the exact
// bytes that go to disk.
struct PendingFile {
  assets::BundleInfo info;
  std::vector<uint8_t> bytes;
};

PendingFile MakeFile(std::string bundleName, bool raw, assets::LoadMethod method,
                     std::vector<uint8_t> content, std::vector<assets::AssetInfo> assetList) {
  PendingFile f;
  // The load method comes first, so the size and hash below describe the file as stored, padding
  // or scrambling included, and not the content inside it.
  f.bytes = ApplyLoadMethod(method, std::move(content));
  f.info.bundleName = std::move(bundleName);
  f.info.fileSize = f.bytes.size();
  f.info.fileHash = assets::Md5Hex(f.bytes);
  // Offset32 counts as encrypted too, although its content is only shifted.
  f.info.encrypted = method != assets::LoadMethod::Plain;
  f.info.loadMethod = method;
  f.info.isRawFile = raw;
  f.info.assets = std::move(assetList);
  // Needs the hash and the moved bundle name, so it comes after both are set. "Assets/UI#Stream"
  // packed as a bundle gives "assets_ui_stream_<md5>.bundle".
  f.info.fileName =
      FlattenBundleName(f.info.bundleName) + "_" + f.info.fileHash + (raw ? ".rawfile" : ".bundle");
  return f;
}

// One hit on one pattern selects the whole file, so a single matching asset brings its entire
// bundle along. With no patterns nothing is selected.
bool IsBuildin(const assets::BundleInfo& b, const std::vector<std::string>& patterns) {
  for (const std::string& p : patterns) {
    if (assets::GlobMatch(p, b.bundleName) || assets::GlobMatch(p, b.fileName)) return true;
    for (const assets::AssetInfo& a : b.assets)
      if (assets::GlobMatch(p, a.location)) return true;
  }
  return false;
}

// The digest of a content version: MD5 over "<location>\0<md5 of its bytes>" in location order.
std::string ContentDigest(std::vector<std::pair<std::string, std::string>> inputs) {
  // Inputs arrive in packing order, raw files first, then bundle by bundle, with the rules file
  // last. Sorting frees the digest from that order.
  std::sort(inputs.begin(), inputs.end());
  assets::Md5Hasher hasher;
  for (const auto& [location, md5] : inputs) {
    hasher.Update(location.data(), location.size());
    hasher.Update("", 1);
    hasher.Update(md5.data(), md5.size());
  }
  return hasher.Finish();
}

}  // namespace

// "FightCore" gives "Assets/HotUpdateResources/Dll/FightCore.dll.bytes"; the flag makes
// BuildPackage scramble the bytes when it reads them.
ExtraInput ModuleInput(const std::string& name, std::filesystem::path source) {
  return {std::string(kModuleFolder) + name + ".dll.bytes", std::move(source), true};
}

ExtraInput RawInput(std::string location, std::filesystem::path source) {
  return {std::move(location), std::move(source), false};
}

std::string FlattenBundleName(std::string_view bundleName) {
  std::string out;
  // The character is unsigned because std::isalnum and std::tolower are undefined for negative
  // values, which bytes above 127 would be where char is signed.
  for (unsigned char c : bundleName) {
    if (std::isalnum(c) || c == '-' || c == '.') {
      out.push_back(static_cast<char>(std::tolower(c)));
    } else {
      out.push_back('_');
    }
  }
  // Keeps the end of a long name: of 100 characters the first 4 go. The dot check has to follow,
  // since the cut can bring a dot to the front.
  if (out.size() > 96) out = out.substr(out.size() - 96);
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

// Everything that depends on the inputs, options or key is checked before the first write, so such
// a failure leaves the target folders as they were. A failed write can leave some new files
// behind, but the output folder's version file is replaced only at the very end.
PackResult BuildPackage(const PackOptions& options) {
  PackResult result;
  auto fail = [&](std::string e) {
    result.ok = false;
    result.error = std::move(e);
    return result;
  };
  if (!assets::IsSafeNamePart(options.packageName))
    return fail("Invalid package name : " + options.packageName);
  if (options.versionFromContent) {
    if (!options.packageVersion.empty())
      return fail("Give either a package version or a content version base, not both");
    // The digest part is hex: the base decides whether the version is a safe name.
    if (options.versionFromContent->empty() ||
        !assets::IsSafeNamePart(*options.versionFromContent + "-00000000"))
      return fail("Invalid package version base : " + *options.versionFromContent);
  } else if (!assets::IsSafeNamePart(options.packageVersion)) {
    return fail("Invalid package version : " + options.packageVersion);
  }

  // Shared by the read and write lambdas below: they return false and leave their reason here for
  // the caller to hand to fail().
  std::string error;
  auto loadedRules = assets::PackRules::Load(options.contentRoot, options.rulesFile);
  if (!loadedRules) return fail(loadedRules.error());
  const assets::PackRules& rules = loadedRules.value();
  auto scanned = assets::ScanContent(options.contentRoot, rules);
  if (!scanned) return fail(scanned.error());
  // A reference into the scan result, so the extra inputs below edit that list in place.
  std::vector<assets::ContentFile>& files = scanned.value();
  std::set<std::string> modules;
  for (const ExtraInput& extra : options.extraInputs) {
    if (!assets::IsSafeLocation(extra.location) || extra.location.rfind("Assets/", 0) != 0)
      return fail("Invalid location of an extra input : " + extra.location);
    // With an error code, a path that cannot be examined yields false and the message below
    // instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(extra.source, ec))
      return fail("Input file not found : " + extra.source.string());
    // Removing the old entry first keeps each extra input's location unique in the list; it also
    // drops an earlier extra input at the same place.
    std::erase_if(files,
                  [&](const assets::ContentFile& f) { return f.location == extra.location; });
    files.push_back(assets::MakeContentFile(extra.location, extra.source, rules));
    if (extra.scrambleAsModule) modules.insert(extra.location);
  }
  // Sorted after the extra inputs have joined, so the order of assets and raw files does not
  // depend on the order of the options. The list must not change after this, as the groups below
  // keep pointers into it.
  std::sort(files.begin(), files.end(),
            [](const assets::ContentFile& a, const assets::ContentFile& b) {
              return a.location < b.location;
            });
  // Location and MD5 of every input as packed, for a content version.
  std::vector<std::pair<std::string, std::string>> inputDigests;
  // Runs once for each file, from the raw branch or the bundle loop, so each input enters the
  // content digest once.
  auto readContent = [&](const assets::ContentFile& f, std::vector<uint8_t>& bytes) {
    auto read = assets::ReadFileBytes(f.source);
    if (!read) {
      error = read.error();
      return false;
    }
    bytes = std::move(read).value();
    // Scrambling precedes the digest, which covers bytes as packed. The load method of the file or
    // its bundle is applied on top later, in MakeFile.
    if (modules.count(f.location)) BoxKorvoDll::EncryptDll(bytes);
    if (options.versionFromContent) inputDigests.emplace_back(f.location, assets::Md5Hex(bytes));
    return true;
  };

  // Holds the complete output in memory, because the manifest needs every name, size and hash
  // before anything may be written.
  std::vector<PendingFile> pending;
  struct Group {
    assets::LoadMethod method;
    std::vector<const assets::ContentFile*> files;
  };
  // An ordered map, so bundles come out by name. The manifest therefore lists raw files by
  // location first, then bundles by bundle name.
  std::map<std::string, Group> groups;
  for (const assets::ContentFile& f : files) {
    if (f.raw) {
      std::vector<uint8_t> bytes;
      if (!readContent(f, bytes)) return fail(error);
      pending.push_back(
          MakeFile(f.bundleName, true, f.loadMethod, std::move(bytes), {{f.location, f.kind}}));
      ++result.rawFileCount;
      continue;
    }
    Group& g = groups[f.bundleName];
    // Set again by each file of the group. The method applies to the bundle as a whole, so the
    // value from the last file in location order is the one used.
    g.method = f.loadMethod;
    g.files.push_back(&f);
  }
  for (auto& [name, group] : groups) {
    assets::BundleWriter writer;
    std::vector<assets::AssetInfo> list;
    for (const assets::ContentFile* f : group.files) {
      std::vector<uint8_t> bytes;
      if (!readContent(*f, bytes)) return fail(error);
      writer.Add(f->location, f->kind, std::move(bytes));
      // Filled in step with the writer, so the manifest lists the assets in the order they were
      // added to the bundle.
      list.push_back({f->location, f->kind});
    }
    pending.push_back(MakeFile(name, false, group.method, writer.Build(), std::move(list)));
    ++result.bundleCount;
  }

  std::string version = options.packageVersion;
  // Has to follow both packing loops, since reading the files is what fills the digest list.
  if (options.versionFromContent) {
    // The rules decide how every file is packed, so they are part of the content.
    std::filesystem::path rulesPath =
        options.rulesFile ? *options.rulesFile
                          : options.contentRoot / std::string(assets::kRulesFileName);
    std::error_code ec;
    // A rules file named in the options must be readable or the build fails; the default one may
    // be absent and then adds nothing to the digest.
    if (options.rulesFile || std::filesystem::exists(rulesPath, ec)) {
      auto bytes = assets::ReadFileBytes(rulesPath);
      if (!bytes) return fail(bytes.error());
      inputDigests.emplace_back(rulesPath.filename().string(), assets::Md5Hex(bytes.value()));
    }
    // Base "1.2" and a digest starting "3fa9c01b" give "1.2-3fa9c01b".
    version =
        *options.versionFromContent + "-" + ContentDigest(std::move(inputDigests)).substr(0, 8);
  }
  result.packageVersion = version;

  assets::Manifest& manifest = result.manifest;
  manifest.packageName = options.packageName;
  manifest.packageVersion = version;
  // Copied, not moved: the write loops below still need each file's name.
  for (PendingFile& f : pending) manifest.bundles.push_back(f.info);
  if (auto valid = manifest.Validate(); !valid) return fail(valid.error());
  // This one string is hashed, signed and written. Serialising again or reformatting it in between
  // could make the hash and signature disagree with the file.
  std::string json = manifest.ToJson();
  std::string hash = assets::Md5Hex(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  // Signed before anything is written: a key that does not sign leaves the folder untouched.
  std::optional<std::string> signature;
  if (options.signKey) {
    auto sig = assets::SignManifest(*options.signKey, json);
    if (!sig) return fail(sig.error());
    signature = assets::SignatureFileText(sig.value());
  }
  const std::string manifestName = assets::ManifestFileName(options.packageName, version);
  const std::string hashName = assets::ManifestHashFileName(options.packageName, version);
  const std::string sigName = assets::ManifestSignatureFileName(options.packageName, version);
  const std::string versionName = assets::VersionFileName(options.packageName);
  // Keeps the reason of a failed write for fail().
  auto write = [&error](const std::filesystem::path& path, const auto& bytes, bool durable) {
    auto written = assets::WriteFileAtomic(path, bytes, durable);
    if (!written) error = written.error();
    return written.ok();
  };
  // The manifest files of a version; the version file is written after them.
  auto writeManifestFiles = [&](const std::filesystem::path& folder) {
    // Stops at the first failure. The signature goes ahead of the manifest, so a manifest that has
    // just appeared already has its signature beside it.
    return (!signature || write(folder / sigName, *signature, false)) &&
           write(folder / manifestName, json, false) && write(folder / hashName, hash, false);
  };

  // Package files need no flush of their own: the version file, written last and durably,
  // is what makes the version visible.
  for (PendingFile& f : pending)
    if (!write(options.outDir / f.info.fileName, f.bytes, false)) return fail(error);

  // The built-in copy is completed before the output folder's version file, so a failure here
  // keeps the new version from being announced there. Without patterns the manifest files and an
  // empty list are still written.
  if (options.buildinOut) {
    std::filesystem::path folder = *options.buildinOut / options.packageName;
    for (PendingFile& f : pending) {
      if (!IsBuildin(f.info, options.buildinPatterns)) continue;
      if (!write(folder / f.info.fileName, f.bytes, false)) return fail(error);
      result.buildinFiles.push_back(f.info.fileName);
    }
    if (!writeManifestFiles(folder) || !write(folder / versionName, version, true))
      return fail(error);
    // A trailing slash would make parent_path() strip only the slash. "app/Root/" becomes
    // "app/Root" here, so the default list lands in "app/Resources" and not in
    // "app/Root/Resources". RemoveStaleTemporaries repeats this calculation, and the two must stay
    // in step.
    std::filesystem::path root = options.buildinOut->lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    std::filesystem::path list =
        options.buildinList ? *options.buildinList
                            : root.parent_path() / "Resources" / "BuildinFileManifest.json";
    nlohmann::ordered_json doc = {{"BuildinFiles", result.buildinFiles}};
    if (!write(list, doc.dump(1, '\t'), true)) return fail(error);
  }

  if (!writeManifestFiles(options.outDir) || !write(options.outDir / versionName, version, true))
    return fail(error);
  result.ok = true;
  return result;
}

}  // namespace korvo::pack
