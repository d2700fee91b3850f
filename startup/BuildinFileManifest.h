#pragma once
// The list of package files shipped inside the app, written by the build tooling as the built-in
// resource "BuildinFileManifest" ({"BuildinFiles": ["<file name>", ...]}). Read only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace korvo {

class BuildinFileManifest {
 public:
  static constexpr const char* ResourceName = "BuildinFileManifest";

  std::vector<std::string> BuildinFiles;

  // Reads the document; a failure when it is not JSON, not an object, or its list holds something
  // other than strings. A missing list is an empty one.
  static engine::Result<BuildinFileManifest> Parse(std::string_view json);
  // The built-in resource; nullopt when it is missing (silently) or malformed (logged).
  static std::optional<BuildinFileManifest> LoadResource();
};

}  // namespace korvo
