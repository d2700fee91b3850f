/*
 * Derives from the options the folders a build writes to and sweeps each one for leftover
 * temporary files, adding up the removals.
 */
#include "tools/korvo-pack/StaleTemporaries.h"

#include <string>
#include <system_error>
#include <vector>

namespace korvo::pack {
namespace {

namespace fs = std::filesystem;

int RemoveTemporariesIn(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;  // no folder yet: nothing was left there
  // Collected first and removed afterwards, because it is unspecified whether a directory iterator
  // notices files deleted during the walk.
  std::vector<fs::path> stale;
  for (const fs::directory_entry& e : it) {
    const std::string name = e.path().filename().string();
    // The length check spares a file called just ".tmp", which has no name in front of the suffix.
    if (name.size() > 4 && name.ends_with(".tmp") && e.is_regular_file(ec)) stale.push_back(e);
  }
  int removed = 0;
  // A file that cannot be removed is not counted and does not stop the rest.
  for (const fs::path& p : stale) removed += fs::remove(p, ec) ? 1 : 0;
  return removed;
}

}  // namespace

int RemoveStaleTemporaries(const PackOptions& options) {
  std::vector<fs::path> folders = {options.outDir};
  if (options.buildinOut) {
    folders.push_back(*options.buildinOut / options.packageName);
    // Where BuildPackage writes the list: given, or "Resources" beside the built-in root.
    fs::path root = options.buildinOut->lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    folders.push_back(options.buildinList ? options.buildinList->parent_path()
                                          : root.parent_path() / "Resources");
  }
  int removed = 0;
  for (const fs::path& f : folders)
    if (!f.empty()) removed += RemoveTemporariesIn(f);
  return removed;
}

}  // namespace korvo::pack
