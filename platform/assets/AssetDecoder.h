#pragma once
// Turns the bytes of an asset file into its asset object, by kind.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetTypes.h"
#include "platform/assets/Texture2D.h"

namespace assets {

// What a package's decoder refuses, whatever the file says (a package setting, see
// InitializeParameters).
struct DecodeLimits {
  uint64_t maxTextureBytes = Texture2D::kDefaultMaxBytes;  // decoded RGBA bytes per texture
};

// A failure when the bytes do not decode as `kind`. Documents (templates, scenes, settings)
// nested deeper than engine::kMaxDocumentDepth are refused: everything that walks them later
// recurses.
engine::Result<std::shared_ptr<Asset>> DecodeAsset(AssetKind kind, std::string_view location,
                                                   std::vector<uint8_t> bytes,
                                                   const DecodeLimits& limits = {});

}  // namespace assets
