#pragma once
// How the boot flow initialises the asset package.

#include <cstdint>

namespace korvo {

enum class enAssetLoadMode : int32_t {
  Develop = 0,  // the editor's simulation: reads the content folder
  Local = 1,    // offline: only the app's built-in files
  Build = 2,    // hosted: cache filled from the built-in files and the CDN
};

}  // namespace korvo
