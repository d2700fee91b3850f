#pragma once
// Maps a request path below a served folder to a file inside it, refusing anything that could
// name a file outside the folder.

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvo::devserver {

// The regular file `relative` names inside `root`, or nothing when the path is empty, has a ".."
// segment, a backslash or a NUL, or resolves (through links) to somewhere outside `root`.
std::optional<std::filesystem::path> ResolveServedFile(const std::filesystem::path& root,
                                                       std::string_view relative);

}  // namespace korvo::devserver
