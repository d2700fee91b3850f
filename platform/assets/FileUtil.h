#pragma once
// File helpers of the asset system: whole-file reads, MD5 digests and atomic writes (a temporary
// name in the same folder, then a rename), so a reader never sees a half-written file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace assets {

// ASCII case-insensitive comparison (hex digests, header names).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Lower-case hexadecimal MD5 of the bytes.
std::string Md5Hex(std::span<const uint8_t> bytes);
// Incremental MD5 (bytes fed as they arrive, no second pass over the data).
class Md5Hasher {
 public:
  Md5Hasher();
  ~Md5Hasher();
  Md5Hasher(const Md5Hasher&) = delete;
  Md5Hasher& operator=(const Md5Hasher&) = delete;
  void Update(const void* data, size_t size);
  // Lower-case hex digest; the hasher starts over afterwards.
  std::string Finish();

 private:
  void* ctx_;
};

// MD5 of a file, streamed.
engine::Result<std::string> Md5OfFile(const std::filesystem::path& path);

engine::Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path);
engine::Result<std::string> ReadFileText(const std::filesystem::path& path);

// Writes `bytes` to "<path>.tmp" and renames it over `path`; creates missing parent folders.
// On failure nothing is left at `path` that was not there before, and the temporary is removed.
// With `durable` the data is flushed to storage before the rename and the folder after it, so a
// power loss leaves either the old file or the complete new one.
engine::Result<void> WriteFileAtomic(const std::filesystem::path& path,
                                     std::span<const uint8_t> bytes, bool durable = true);
engine::Result<void> WriteFileAtomic(const std::filesystem::path& path, std::string_view text,
                                     bool durable = true);

// Flushes a folder's entries (renames, deletions) to storage.
bool SyncFolder(const std::filesystem::path& folder);
// Flushes every written file of the file system that holds `folder` (one call for a whole batch
// of files written without their own flush), then the folder itself.
bool SyncFileSystemOf(const std::filesystem::path& folder);

// Checks a file's bytes against an expected size and MD5 (case-insensitive hex).
engine::Result<void> VerifyBytes(std::span<const uint8_t> bytes, uint64_t expectedSize,
                                 std::string_view expectedMd5);

}  // namespace assets
