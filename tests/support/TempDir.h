#pragma once
// Test fixtures for files: a unique temporary folder that removes itself, and whole-file helpers.

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

class TempDir {
 public:
  // Creates "<system temp>/<prefix>-XXXXXX"; throws std::runtime_error when that fails.
  explicit TempDir(std::string_view prefix = "korvo-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `file`, creating its folders; throws std::runtime_error on failure.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The whole file, or an empty string when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace testsupport
