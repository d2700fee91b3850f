#pragma once
// Answers whether a package file is built into the app, from the BuildinFileManifest resource.
// The list is read once per engine context and kept in its slot, on the main thread (`Init`,
// or the first query). The list never changes once read: the query services keep the one of
// their context and answer from any thread.

#include <memory>
#include <set>
#include <string>

namespace korvo {

class StreamingAssetsHelper {
 public:
  using FileList = std::set<std::string>;

  // Reads the list once per engine context (a missing resource leaves it empty, not retried).
  static void Init();
  // The current context's list, read first when it was not yet. Main thread only.
  static std::shared_ptr<const FileList> Files();
  // Whether `fileName` is in the built-in list (exact, case-sensitive); the package is ignored.
  // Main thread only.
  static bool FileExists(const std::string& packageName, const std::string& fileName);
};

}  // namespace korvo
