// PNG decoding of hostile bytes under the default texture cap: a header may declare any size.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/assets/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto texture = assets::Texture2D::DecodePng(std::span<const uint8_t>(data, size), &error);
  if (!texture) {
    if (error.empty()) std::abort();
    return 0;
  }
  uint64_t expected = uint64_t(texture->width()) * uint64_t(texture->height()) * 4;
  if (texture->pixels().size() != expected || expected > assets::Texture2D::kDefaultMaxBytes)
    std::abort();
  return 0;
}
