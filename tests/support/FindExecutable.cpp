/*
 * Finds a program by trying each candidate folder in order and returning the first match, with the
 * PATH folders ahead of the fixed ones.
 */
#include "tests/support/FindExecutable.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The file type is checked too, because folders usually carry the execute permission as well.
bool IsExecutableFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> FindExecutable(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    fs::path file{std::string(name)};
    if (IsExecutableFile(file)) return file;
    return std::nullopt;
  }
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    size_t start = 0;
    // Empty parts are skipped: "/a::/b" gives "/a" and "/b". After the last part start becomes
    // size + 1, which ends the loop.
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) dirs.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* extra : {"/usr/sbin", "/usr/local/sbin", "/sbin"}) dirs.emplace_back(extra);
  for (const std::string& dir : dirs) {
    fs::path candidate = fs::path(dir) / std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace testsupport
