#pragma once
// A package's cache folder (hosted mode): the files a manifest lists, under their manifest file
// names. Nothing enters unverified: the name must be a plain file name (no way out of the folder),
// the bytes must have the manifest's size and MD5, and they are written to a temporary name and
// renamed, so an interrupted or failed update never leaves a damaged file under a real name.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/assets/Manifest.h"

namespace assets {

class FileCache {
 public:
  explicit FileCache(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& Root() const { return root_; }

  bool Write(const BundleInfo& info, std::span<const uint8_t> bytes, std::string* error);
  // Copies a file (e.g. a built-in one) into the cache with the same checks.
  bool Import(const BundleInfo& info, const std::filesystem::path& source, std::string* error);
  // Present with the manifest's size (the hash is checked when the file is first opened).
  bool Contains(const BundleInfo& info) const;
  std::optional<std::filesystem::path> PathOf(const BundleInfo& info) const;
  // Deletes every file the manifest does not list, except the manifest and version files;
  // returns the number deleted.
  int RemoveUnlisted(const Manifest& manifest);

 private:
  std::filesystem::path root_;
};

}  // namespace assets
