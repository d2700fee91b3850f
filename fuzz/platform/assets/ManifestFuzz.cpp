// Manifest text as it arrives from the CDN. A manifest that parses must survive its own JSON form
// unchanged (what the cache stores is what was checked).

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/assets/Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = assets::Manifest::Parse(text);
  if (!manifest) {
    if (manifest.error().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  uint64_t total = 0;
  for (const assets::BundleInfo& b : manifest.value().bundles) {
    if (b.fileSize > assets::Manifest::kMaxFileSize) std::abort();
    total += b.fileSize;  // bounded: cannot wrap for any accepted manifest
  }
  if (total > (uint64_t{1} << 63)) std::abort();
  std::string json = manifest.value().ToJson();
  auto again = assets::Manifest::Parse(json);
  if (!again || again.value().ToJson() != json) std::abort();
  return 0;
}
