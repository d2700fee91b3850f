#include "platform/assets/FileCache.h"

#include <set>
#include <system_error>
#include <vector>

#include "platform/assets/FileUtil.h"

namespace assets {

bool FileCache::Write(const BundleInfo& info, std::span<const uint8_t> bytes, std::string* error) {
  if (!IsSafeFileName(info.fileName)) {
    if (error) *error = "Refused unsafe file name : " + info.fileName;
    return false;
  }
  std::string why;
  if (!VerifyBytes(bytes, info.fileSize, info.fileHash, &why)) {
    if (error) *error = info.fileName + " : " + why;
    return false;
  }
  return WriteFileAtomic(root_ / info.fileName, bytes, error);
}

bool FileCache::Import(const BundleInfo& info, const std::filesystem::path& source,
                       std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(source, bytes, error)) return false;
  return Write(info, bytes, error);
}

bool FileCache::Contains(const BundleInfo& info) const {
  if (!IsSafeFileName(info.fileName)) return false;
  std::error_code ec;
  return std::filesystem::file_size(root_ / info.fileName, ec) == info.fileSize && !ec;
}

std::optional<std::filesystem::path> FileCache::PathOf(const BundleInfo& info) const {
  if (!Contains(info)) return std::nullopt;
  return root_ / info.fileName;
}

int FileCache::RemoveUnlisted(const Manifest& manifest) {
  std::set<std::string> listed;
  for (const BundleInfo& b : manifest.bundles) listed.insert(b.fileName);
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string name = entry.path().filename().string();
    bool manifestFile = name.rfind("PackageManifest_", 0) == 0 && name.size() >= 4 &&
                        name.substr(name.size() - 4) != ".tmp";
    if (!manifestFile && !listed.count(name)) doomed.push_back(entry.path());
  }
  int removed = 0;
  for (const auto& p : doomed)
    if (std::filesystem::remove(p, ec)) ++removed;
  return removed;
}

}  // namespace assets
