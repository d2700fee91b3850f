/*
 * Stages a package in a scratch folder, derives its version from the staged bytes, packs it, and
 * can copy part of the result into a built-in folder. The order is fixed: modules and metadata
 * must be in place before the digest is taken, and the digest before packing, which needs the
 * version. The built-in copy comes last because it reads the packed files and their manifest. The
 * first failing step ends the run with its error text.
 */
#include "apps/korvo-boot/stage/PackageStage.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/BoxKorvoDll.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/Manifest.h"
#include "platform/assets/PackRules.h"
#include "tools/korvo-pack/Packer.h"

namespace korvo::stage {

namespace fs = std::filesystem;

namespace {

// Deletes everything under `dir`; a folder that does not exist yet is no error.
bool ReplaceFolder(const fs::path& dir, std::string* error) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) {
    *error = "cannot clear " + dir.string() + ": " + ec.message();
    return false;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return assets::WriteFileAtomic(path, std::span<const uint8_t>(bytes), error);
}

// MD5 over every staged file's location and bytes, in location order.
std::string ContentDigest(const fs::path& root, std::string* error) {
  std::vector<std::string> locations;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) locations.push_back(fs::relative(e.path(), root).generic_string());
  }
  // Directory iteration has no defined order, so without the sort the same content could get
  // different versions.
  std::sort(locations.begin(), locations.end());
  std::vector<uint8_t> all;
  for (const std::string& loc : locations) {
    std::vector<uint8_t> bytes;
    if (!assets::ReadFileBytes(root / loc, bytes, error)) return {};
    all.insert(all.end(), loc.begin(), loc.end());
    // The zero byte marks where the location ends and the digest starts. As locations are hashed
    // too, renaming a file changes the version even if its bytes stay the same.
    all.push_back(0);
    std::string digest = assets::Md5Hex(bytes);
    all.insert(all.end(), digest.begin(), digest.end());
  }
  return assets::Md5Hex(all);
}

bool CopyBuildin(const StageOptions& o, const std::string& version,
                 const assets::Manifest& manifest, StageResult& result, std::string* error) {
  const fs::path dir = o.buildin / o.packageName;
  if (!ReplaceFolder(dir, error)) return false;
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const assets::BundleInfo& b : manifest.bundles) {
    // One matching asset is enough to take the whole bundle. With no patterns no bundle is copied,
    // and the list written below is empty.
    bool wanted = std::any_of(b.assets.begin(), b.assets.end(), [&](const assets::AssetInfo& a) {
      return std::any_of(o.buildinMatch.begin(), o.buildinMatch.end(),
                         [&](const std::string& p) { return assets::GlobMatch(p, a.location); });
    });
    if (!wanted) continue;
    std::error_code ec;
    fs::copy_file(o.out / b.fileName, dir / b.fileName, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot copy " + b.fileName + ": " + ec.message();
      return false;
    }
    names.push_back(b.fileName);
    ++result.buildinFiles;
  }
  // These three are copied whatever the patterns say, and are neither named in the list nor
  // counted in buildinFiles.
  for (const std::string& name :
       {assets::VersionFileName(o.packageName), assets::ManifestFileName(o.packageName, version),
        assets::ManifestHashFileName(o.packageName, version)}) {
    std::error_code ec;
    fs::copy_file(o.out / name, dir / name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot copy " + name + ": " + ec.message();
      return false;
    }
  }
  nlohmann::ordered_json list = {{"BuildinFiles", names}};
  // Written last, so a failed copy returns before the list is replaced.
  return assets::WriteFileAtomic(o.buildinList, std::string_view(list.dump(2) + "\n"), error);
}

}  // namespace

StageResult StagePackage(const StageOptions& o) {
  StageResult result;
  std::string error;
  // Returns a copy of `result` as filled so far, so a late failure can still carry a version;
  // callers have to look at `ok` first.
  auto fail = [&](std::string e) {
    result.ok = false;
    result.error = std::move(e);
    return result;
  };
  if (o.content.empty() || o.work.empty() || o.out.empty())
    return fail("the content, work and out folders are required");
  if (!fs::is_directory(o.content)) return fail("no content folder " + o.content.string());
  // The scratch folder is wiped before the content is copied, so the content folder must not lie
  // inside it.
  if (!ReplaceFolder(o.work, &error)) return fail(error);

  std::error_code ec;
  fs::copy(o.content, o.work, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
           ec);
  if (ec) return fail("cannot copy the content: " + ec.message());

  const fs::path dll = o.work / kModuleFolder;
  for (const StageModule& m : o.modules) {
    // The name becomes part of a path, so it is checked before a file is written under it.
    if (!assets::IsSafeFileName(m.name)) return fail("bad module name \"" + m.name + "\"");
    std::vector<uint8_t> bytes;
    if (!assets::ReadFileBytes(m.file, bytes, &error)) return fail(error);
    // Scrambles the bytes in memory; the module's own file stays as it is.
    BoxKorvoDll::EncryptDll(bytes);
    if (!Write(dll / (m.name + ".dll.bytes"), bytes, &error)) return fail(error);
  }
  for (const fs::path& file : o.metadata) {
    std::vector<uint8_t> bytes;
    if (!assets::ReadFileBytes(file, bytes, &error)) return fail(error);
    if (!Write(dll / file.filename(), bytes, &error)) return fail(error);
  }

  // Taken over the scrambled modules as stored. An empty digest means a file could not be read; an
  // empty folder still gives a full one.
  std::string digest = ContentDigest(o.work, &error);
  if (digest.empty()) return fail(error);
  result.version = o.versionBase + "-" + digest.substr(0, 8);

  // Cleared only now, so a failure while staging leaves the previous package alone. This folder
  // must not contain the scratch folder, which is packed next.
  if (!ReplaceFolder(o.out, &error)) return fail(error);
  pack::PackOptions pack;
  pack.contentRoot = o.work;
  pack.outDir = o.out;
  pack.packageName = o.packageName;
  pack.packageVersion = result.version;
  pack::PackResult packed = pack::BuildPackage(pack);
  if (!packed.ok) return fail(packed.error);
  result.files = packed.bundleCount + packed.rawFileCount;

  if (!o.buildin.empty()) {
    if (o.buildinList.empty()) return fail("a built-in folder needs a built-in file list");
    if (!CopyBuildin(o, result.version, packed.manifest, result, &error)) return fail(error);
  }
  result.ok = true;
  return result;
}

}  // namespace korvo::stage
