// The clip decoder over any bytes: open, decode every frame with conversion (bounded), take the
// sound, rewind once and decode again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/ClipDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  video::ClipDecoder d;
  if (!d.Open(bytes)) return 0;
  std::vector<uint8_t> rgba;
  std::vector<float> sound;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 64; ++i) {
      const engine::Result<bool> next = d.Next(i % 2 ? nullptr : &rgba);
      if (!next.ok() || !next.value()) break;
      d.TakeAudio(sound);
    }
    if (!d.Rewind()) break;
  }
  return 0;
}
