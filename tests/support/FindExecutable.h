#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace testsupport {

// An executable file by name: searched in PATH, then in /usr/sbin, /usr/local/sbin and /sbin
// (nginx lives there, outside a normal user's PATH). A name with a slash is checked as given.
std::optional<std::filesystem::path> FindExecutable(std::string_view name);

}  // namespace testsupport
