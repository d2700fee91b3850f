#pragma once
// A larger sample package, built when korvo-boot runs: the sample package the build makes (its
// content, the logic modules, the metadata images) plus one plain file of a given size, so a
// boot can show what a big download does (off the local network one above 3 MiB asks first).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/korvo-pack/Packer.h"

namespace korvo::bootapp {

// Builds the sample package with `extra` files added into "<work>/cdn" (cleared first), signed
// with `signKey` when one is given, and returns that folder; nothing, with `error`, when it
// cannot. `rules` replaces the content's packing rules when given.
std::optional<std::filesystem::path> BuildSampleWith(
    std::vector<pack::ExtraInput> extra, const std::filesystem::path& work,
    const std::optional<std::filesystem::path>& signKey, std::string* error,
    const std::optional<std::filesystem::path>& rules = std::nullopt);

// Builds the padded sample package into "<work>/cdn" (cleared first), signed with `signKey`
// when one is given, and returns that folder; nothing, with `error`, when it cannot.
std::optional<std::filesystem::path> BuildPaddedSample(
    uint64_t extraBytes, const std::filesystem::path& work,
    const std::optional<std::filesystem::path>& signKey, std::string* error);

// "4M", "512K", "1000": a byte count (K and M are 1024-based); nothing for anything else or
// above 1 GiB.
std::optional<uint64_t> ParseByteSize(const std::string& text);

}  // namespace korvo::bootapp
