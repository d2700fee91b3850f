/*
 * Resolves a request path in two passes: the text is checked and joined segment by segment, then
 * links are resolved on disk and the real file is compared with the real root.
 */
#include "tools/korvo-server/ServedPath.h"

#include <algorithm>
#include <system_error>

namespace korvo::devserver {

namespace fs = std::filesystem;

std::optional<fs::path> ResolveServedFile(const fs::path& root, std::string_view relative) {
  if (relative.empty() || relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path joined = root;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view segment = relative.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    // Skipping empty segments also keeps a leading slash from replacing the root: "//a/./b"
    // becomes root/a/b.
    if (!segment.empty() && segment != ".") joined /= fs::path(std::string(segment));
    start = end + 1;
  }

  // Links inside the folder may point anywhere; serve only what really lies below the root.
  std::error_code ec;
  fs::path realRoot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path realFile = fs::canonical(joined, ec);
  if (ec) return std::nullopt;
  // Compares whole components, so root /srv/a does not match /srv/ab/x; the root itself is refused
  // because nothing follows it.
  auto [rootEnd, fileIt] =
      std::mismatch(realRoot.begin(), realRoot.end(), realFile.begin(), realFile.end());
  if (rootEnd != realRoot.end() || fileIt == realFile.end()) return std::nullopt;
  if (!fs::is_regular_file(realFile, ec)) return std::nullopt;
  return realFile;
}

}  // namespace korvo::devserver
