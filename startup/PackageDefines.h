#pragma once
// How the boot flow initialises the asset package, and where the app's built-in package files
// sit inside its read-only folder.

#include <cstdint>

namespace korvo {

enum class enAssetLoadMode : int32_t {
  Develop = 0,  // the editor's simulation: reads the content folder
  Local = 1,    // offline: only the app's built-in files
  Build = 2,    // hosted: cache filled from the built-in files and the CDN
};

class StreamingAssetsDefine {
 public:
  // The built-in files' root folder, below the app's streaming assets folder; the package
  // folders ("Main", ...) sit inside it.
  static constexpr const char* RootFolderName = "BuildinFiles";
};

}  // namespace korvo
