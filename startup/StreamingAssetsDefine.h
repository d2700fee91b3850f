#pragma once
// Where the app's built-in package files sit inside its read-only folder.

namespace korvo {

class StreamingAssetsDefine {
 public:
  // The built-in files' root folder, below the app's streaming assets folder; the package
  // folders ("Main", ...) sit inside it.
  static constexpr const char* RootFolderName = "BuildinFiles";
};

}  // namespace korvo
