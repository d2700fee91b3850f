// PNG decoding of hostile bytes under the default texture cap: a header may declare any size.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/assets/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto decoded = assets::Texture2D::DecodePng(std::span<const uint8_t>(data, size));
  if (!decoded) {
    if (decoded.error().empty()) std::abort();
    return 0;
  }
  const auto& texture = decoded.value();
  uint64_t expected = uint64_t(texture->width()) * uint64_t(texture->height()) * 4;
  if (texture->pixels().size() != expected || expected > assets::Texture2D::kDefaultMaxBytes)
    std::abort();
  return 0;
}
