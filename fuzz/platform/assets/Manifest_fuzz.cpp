// Parses damaged manifests (they arrive from the CDN): every field that builds paths, sizes and
// digests goes through Manifest::Parse, which must reject bad ones without crashing.

#include <string_view>

#include "platform/assets/Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto manifest =
      assets::Manifest::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (manifest) (void)manifest->Validate();
  return 0;
}
