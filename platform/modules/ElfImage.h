#pragma once
// Header check of a shared-library image before it reaches the dynamic loader: the loader would
// map whatever it is given, so bytes of the wrong kind are refused here with a plain reason.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace modules {

// nullopt when `bytes` hold an ELF shared object for this process (class, byte order, version,
// machine) whose header tables and segments lie inside the image; otherwise the reason, e.g.
// "not an ELF image (bad magic)".
std::optional<std::string> CheckElfImage(std::span<const uint8_t> bytes);

}  // namespace modules
