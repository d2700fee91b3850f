#pragma once
// File helpers of the asset system: whole-file reads, MD5 digests and atomic writes (a temporary
// name in the same folder, then a rename), so a reader never sees a half-written file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace assets {

// Lower-case hexadecimal MD5 of the bytes.
std::string Md5Hex(std::span<const uint8_t> bytes);
// MD5 of a file, streamed. Empty string (and `error` set) when the file cannot be read.
std::string Md5OfFile(const std::filesystem::path& path, std::string* error = nullptr);

bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   std::string* error = nullptr);
bool ReadFileText(const std::filesystem::path& path, std::string& out,
                  std::string* error = nullptr);

// Writes `bytes` to "<path>.tmp" and renames it over `path`; creates missing parent folders.
// On failure nothing is left at `path` that was not there before, and the temporary is removed.
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string* error = nullptr);
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view text,
                     std::string* error = nullptr);

// Checks a file's bytes against an expected size and MD5 (case-insensitive hex).
bool VerifyBytes(std::span<const uint8_t> bytes, uint64_t expectedSize,
                 std::string_view expectedMd5, std::string* error = nullptr);

}  // namespace assets
