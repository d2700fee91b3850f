#pragma once
// Turns the bytes of an asset file into its asset object, by kind.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetTypes.h"

namespace assets {

// Nullptr with `error` set when the bytes do not decode as `kind`.
std::shared_ptr<Asset> DecodeAsset(AssetKind kind, std::string_view location,
                                   std::vector<uint8_t> bytes, std::string* error);

}  // namespace assets
