#pragma once
// Helpers for the archive tests: bytes from a hex text, the written bytes of a stream.

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "serialization/SerializeType.h"

namespace archive_test {

inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

inline korvo::ByteArray Bytes(std::vector<uint8_t> v) {
  return std::make_shared<std::vector<uint8_t>>(std::move(v));
}

template <class Stream>
std::vector<uint8_t> Written(const Stream& s, int32_t n) {
  const uint8_t* d = s.Data();
  return std::vector<uint8_t>(d, d + n);
}

}  // namespace archive_test
