// WAV decoding of hostile bytes: refuse or decode, never read past the buffer.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/assets/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto clip = assets::AudioClip::DecodeWav(std::span<const uint8_t>(data, size));
  if (!clip && clip.error().empty()) std::abort();
  return 0;
}
