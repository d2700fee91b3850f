#pragma once
// A package's cache folder (hosted mode): the files a manifest lists, under their manifest file
// names. Nothing enters unverified: the name must be a plain file name (no way out of the folder),
// the bytes must have the manifest's size and MD5, and they are written to a temporary name and
// renamed, so an interrupted or failed update never leaves a damaged file under a real name.
//
// The verification record (".verified" in the folder; no manifest file name can start with '.')
// lists the files that were checked when they entered, with size, MD5 and modification time, so a
// later start trusts them after a stat instead of hashing the whole cache again. A file is added
// to the record only once it is durable: files renamed without their own flush are noted as
// pending and recorded by SaveRecord after one file-system sync. A file without a record entry
// (a crash before that sync, or a record lost) is hashed once when it is checked.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Manifest.h"
#include "platform/engine/Result.h"

namespace assets {

class FileCache {
 public:
  static constexpr const char* kRecordFileName = ".verified";

  explicit FileCache(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& Root() const { return root_; }

  engine::Result<void> Write(const BundleInfo& info, std::span<const uint8_t> bytes);
  // Copies a file (e.g. a built-in one) into the cache with the same checks.
  engine::Result<void> Import(const BundleInfo& info, const std::filesystem::path& source);
  // Present with the manifest's size (the hash is checked when the file is first opened).
  bool Contains(const BundleInfo& info) const;
  std::optional<std::filesystem::path> PathOf(const BundleInfo& info) const;
  // Deletes every file the manifest does not list, except the manifest files (manifest, hash,
  // signature, version) of the versions in `keepVersions` (all manifest files when empty) and the
  // record; returns the number deleted.
  int RemoveUnlisted(const Manifest& manifest, const std::set<std::string>& keepVersions = {});

  // Present and known good: by the record (size, MD5 and modification time unchanged), else by
  // hashing it now (then noted as pending). A present file that fails is deleted.
  bool IsVerified(const BundleInfo& info);
  // A file that just entered through a verified write (renamed, maybe not flushed yet).
  void NotePending(const BundleInfo& info);
  bool HasPending() const { return !pending_.empty(); }
  // For flushing on another thread: the pending files now; after a file-system sync that began
  // after this call, MarkDurable moves them into the record (WriteRecord then saves it).
  std::vector<std::string> PendingFiles() const;
  void MarkDurable(const std::vector<std::string>& files);
  engine::Result<void> WriteRecord();
  // Reads the record; a missing or damaged record is an empty one.
  void LoadRecord();
  // Flushes pending files (one file-system sync), moves them into the record and writes the
  // record durably. Entries of files that are gone are dropped.
  engine::Result<void> SaveRecord();

 private:
  struct RecordEntry {
    uint64_t size = 0;
    std::string md5;
    int64_t mtime = 0;
  };
  std::optional<RecordEntry> Stat(const std::string& fileName) const;

  std::filesystem::path root_;
  std::map<std::string, RecordEntry> record_;
  std::map<std::string, RecordEntry> pending_;
};

}  // namespace assets
