// The header check a module image passes before it reaches the dynamic loader.

#include <cstdint>
#include <span>

#include "platform/modules/ElfImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)modules::CheckElfImage(std::span<const uint8_t>(data, size));
  return 0;
}
