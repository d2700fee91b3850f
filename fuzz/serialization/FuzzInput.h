#pragma once
// Splits a fuzz input into a short program (the reads to perform, one byte each) and the data
// the reads consume: byte 0 is the program length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "serialization/SerializeType.h"

namespace fuzz {

struct Input {
  std::span<const uint8_t> program;
  korvo::ByteArray data;
  int32_t size = 0;
};

inline Input Split(const uint8_t* bytes, size_t size) {
  Input in;
  if (size == 0) {
    in.data = std::make_shared<std::vector<uint8_t>>();
    return in;
  }
  size_t n = std::min<size_t>(bytes[0], size - 1);
  in.program = std::span<const uint8_t>(bytes + 1, n);
  in.data = std::make_shared<std::vector<uint8_t>>(bytes + 1 + n, bytes + size);
  in.size = static_cast<int32_t>(in.data->size());
  return in;
}

// A broken contract aborts, so the fuzzer reports it as a crash.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzz
