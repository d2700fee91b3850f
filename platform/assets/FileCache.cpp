/*
 * Admits files into one folder after checking name, size and MD5 against a manifest entry, and
 * remembers the result so that later checks need only a stat. Two maps share that knowledge:
 * pending_ holds files checked in this run, record_ those loaded from the record file or already
 * synced. Entries move from the first to the second after a file-system sync, either inside
 * SaveRecord or through PendingFiles, the caller's sync, MarkDurable and then WriteRecord.
 * LoadRecord has to come before IsVerified for earlier results to count; without it the files are
 * hashed again.
 */
#include "platform/assets/FileCache.h"

#include <sys/stat.h>

#include <cctype>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/assets/FileUtil.h"

namespace assets {

namespace {

// MD5 strings are compared with == in this file, so the manifest's digest is lowered to match what
// Md5OfFile produces. The cast to unsigned char is needed because tolower is undefined for
// negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Needs the prefix and one of the four endings: "PackageManifest_Main_7.json" matches, but a
// leftover "PackageManifest_Main_7.json.tmp" does not and is treated as an ordinary unlisted file.
bool IsManifestFile(const std::string& name) {
  auto endsWith = [&](std::string_view s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  return name.rfind("PackageManifest_", 0) == 0 &&
         (endsWith(".version") || endsWith(".json") || endsWith(".hash") || endsWith(".sig"));
}

}  // namespace

engine::Result<void> FileCache::Write(const BundleInfo& info, std::span<const uint8_t> bytes) {
  if (!IsSafeFileName(info.fileName))
    return engine::Fail("Refused unsafe file name : " + info.fileName);
  // Checked before the disk is touched, so rejected bytes leave an existing file of that name as
  // it was.
  if (auto verified = VerifyBytes(bytes, info.fileSize, info.fileHash); !verified)
    return engine::Fail(info.fileName + " : " + verified.error());
  if (auto written = WriteFileAtomic(root_ / info.fileName, bytes); !written) return written;
  NotePending(info);
  return {};
}

engine::Result<void> FileCache::Import(const BundleInfo& info,
                                       const std::filesystem::path& source) {
  auto bytes = ReadFileBytes(source);
  if (!bytes) return engine::Fail(bytes.error());
  return Write(info, bytes.value());
}

bool FileCache::Contains(const BundleInfo& info) const {
  if (!IsSafeFileName(info.fileName)) return false;
  std::error_code ec;
  // The call runs before ec is read, so a missing file gives false whatever error value file_size
  // returned.
  return std::filesystem::file_size(root_ / info.fileName, ec) == info.fileSize && !ec;
}

std::optional<std::filesystem::path> FileCache::PathOf(const BundleInfo& info) const {
  if (!Contains(info)) return std::nullopt;
  return root_ / info.fileName;
}

int FileCache::RemoveUnlisted(const Manifest& manifest, const std::set<std::string>& keepVersions) {
  std::set<std::string> listed;
  for (const BundleInfo& b : manifest.bundles) listed.insert(b.fileName);
  std::set<std::string> keepManifests;
  for (const std::string& v : keepVersions) {
    keepManifests.insert(ManifestFileName(manifest.packageName, v));
    keepManifests.insert(ManifestHashFileName(manifest.packageName, v));
    keepManifests.insert(ManifestSignatureFileName(manifest.packageName, v));
  }
  std::error_code ec;
  // Collected first and deleted afterwards, so the folder does not change while it is being
  // iterated.
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string name = entry.path().filename().string();
    if (name == kRecordFileName || listed.count(name)) continue;
    if (IsManifestFile(name)) {
      bool versionFile = name == VersionFileName(manifest.packageName);
      // With keepVersions {"7"}, the manifest, hash and signature of version 6 are deleted and
      // those of 7 stay. The package's version file stays in either case.
      if (keepVersions.empty() || versionFile || keepManifests.count(name)) continue;
    }
    doomed.push_back(entry.path());
  }
  int removed = 0;
  for (const auto& p : doomed) {
    if (!std::filesystem::remove(p, ec)) continue;
    ++removed;
    std::string name = p.filename().string();
    record_.erase(name);
    pending_.erase(name);
  }
  return removed;
}

std::optional<FileCache::RecordEntry> FileCache::Stat(const std::string& fileName) const {
  struct stat st {};
  if (::stat((root_ / fileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  RecordEntry e;
  e.size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds become one integer, e.g. 5 s and 7 ns give 5000000007, so even a
  // rewrite within the same second changes the value.
  e.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return e;
}

bool FileCache::IsVerified(const BundleInfo& info) {
  if (!IsSafeFileName(info.fileName)) return false;
  auto now = Stat(info.fileName);
  if (!now) return false;
  std::string md5 = Lower(info.fileHash);
  // Either map will do, but the entry must agree with the file on disk and with this manifest
  // entry. If the manifest now expects another MD5 under the same name, the entry does not match
  // and the bytes are hashed below.
  for (auto* map : {&record_, &pending_}) {
    auto it = map->find(info.fileName);
    if (it != map->end() && it->second.size == now->size && it->second.mtime == now->mtime &&
        it->second.md5 == md5 && now->size == info.fileSize)
      return true;
  }
  // Unknown or changed: check the bytes once.
  std::error_code ec;
  // The size is compared first, so a file of the wrong length is rejected without being read.
  if (now->size == info.fileSize && [&] {
        auto digest = Md5OfFile(root_ / info.fileName);
        return digest && digest.value() == md5;
      }()) {
    now->md5 = md5;
    pending_[info.fileName] = *now;
    return true;
  }
  std::filesystem::remove(root_ / info.fileName, ec);
  record_.erase(info.fileName);
  pending_.erase(info.fileName);
  return false;
}

void FileCache::NotePending(const BundleInfo& info) {
  auto now = Stat(info.fileName);
  if (!now) return;
  now->md5 = Lower(info.fileHash);
  // An entry for the previous content must not outlive the replacement; the new one returns to the
  // record only after a sync.
  record_.erase(info.fileName);
  pending_[info.fileName] = *now;
}

void FileCache::LoadRecord() {
  record_.clear();
  auto text = ReadFileText(root_ / kRecordFileName);
  if (!text) return;
  std::istringstream in(text.value());
  std::string line;
  // One line per file: name, size, MD5, modification time, tab separated (names hold no tabs).
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
    // A malformed line is skipped on its own and the rest still load; its file is simply hashed at
    // the next check.
    if (f.size() != 4 || !IsSafeFileName(f[0])) continue;
    RecordEntry e;
    try {
      e.size = std::stoull(f[1]);
      e.mtime = std::stoll(f[3]);
    } catch (const std::exception&) {
      continue;
    }
    e.md5 = f[2];
    record_[f[0]] = e;
  }
}

std::vector<std::string> FileCache::PendingFiles() const {
  std::vector<std::string> out;
  for (auto& [name, e] : pending_) out.push_back(name);
  return out;
}

void FileCache::MarkDurable(const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    auto it = pending_.find(name);
    // The file may have been removed or already recorded since PendingFiles was called.
    if (it == pending_.end()) continue;
    record_[name] = it->second;
    pending_.erase(it);
  }
}

engine::Result<void> FileCache::SaveRecord() {
  if (!pending_.empty()) {
    // If the sync fails, pending_ is left untouched, so a later SaveRecord can try again.
    if (!SyncFileSystemOf(root_))
      return engine::Fail("Cannot flush the cache folder : " + root_.string());
    for (auto& [name, e] : pending_) record_[name] = e;
    pending_.clear();
  }
  return WriteRecord();
}

engine::Result<void> FileCache::WriteRecord() {
  std::string text;
  // Files changed or deleted since their check lose their entry here. The map iterates in name
  // order, so equal content gives equal text for the comparison below.
  for (auto it = record_.begin(); it != record_.end();) {
    auto now = Stat(it->first);
    if (!now || now->size != it->second.size || now->mtime != it->second.mtime) {
      it = record_.erase(it);
      continue;
    }
    text += it->first + "\t" + std::to_string(it->second.size) + "\t" + it->second.md5 + "\t" +
            std::to_string(it->second.mtime) + "\n";
    ++it;
  }
  // A start that changed nothing leaves the record as it is (no write, no flush).
  if (auto saved = ReadFileText(root_ / kRecordFileName); saved && saved.value() == text) return {};
  return WriteFileAtomic(root_ / kRecordFileName, text);
}

}  // namespace assets
