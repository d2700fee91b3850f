#pragma once
// Supplementary metadata images: descriptions of precompiled modules that the game-logic
// modules' generic code runs against. The runtime checks each image's header and records it by
// module name. Main thread, like the modules they describe.
//
// Image format (our own): the header line "KORVOMETA <version> <module name>\n", then a free-form
// payload. Version 1 is the only one defined. Module names are 1..255 characters of
// [A-Za-z0-9._-].

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace modules {

enum class MetadataMode : int32_t {
  Consistent = 0,  // the image describes exactly the precompiled module
  SuperSet = 1,    // the image may describe more than the precompiled module holds
};

enum class MetadataResult : int32_t {
  OK = 0,
  BadImageFormat = 1,      // header missing or malformed
  UnsupportedVersion = 2,  // a header version this runtime does not read
  InvalidMode = 3,         // a mode value outside MetadataMode
  AlreadyRegistered = 4,   // another image was registered for the same module name
};

// "Consistent", "SuperSet"; "Unknown" for other values.
const char* MetadataModeName(MetadataMode mode);
// "OK", "BadImageFormat", ...; "Unknown" for other values.
const char* MetadataResultName(MetadataResult result);

// Checks and records `image`. Registering an identical image again is OK (its mode is updated);
// a different image for a registered name is refused and the first one kept.
MetadataResult RegisterMetadata(std::span<const uint8_t> image, MetadataMode mode);

struct MetadataRecord {
  std::string moduleName;
  int32_t version = 0;
  MetadataMode mode = MetadataMode::SuperSet;
  size_t payloadSize = 0;
};

std::optional<MetadataRecord> FindMetadata(std::string_view moduleName);
std::vector<std::string> RegisteredMetadataNames();  // in first-registration order

// An image for `moduleName` (no check of the name), for the package tools and tests.
std::vector<uint8_t> BuildMetadataImage(std::string_view moduleName, std::string_view payload,
                                        int32_t version = 1);

}  // namespace modules
