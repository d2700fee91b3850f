#include "core/BoxKorvoDll.h"

#include <cstring>

namespace korvo {

namespace {

// Floored remainder: negative lengths or positions from a careless caller still land on a table
// entry (values >= 0 give the plain remainder).
inline unsigned Mod10(int64_t x) {
  int64_t r = x % 10;
  return static_cast<unsigned>(r < 0 ? r + 10 : r);
}

// One block of the key stream. Its size is a multiple of the table's period (10) and of the word
// size, so the same block repeats across the whole data once it starts at the right column.
constexpr size_t kBlock = 160;

}  // namespace

uint8_t BoxKorvoDll::ScrambleByte(const KorvoTable& table, uint8_t v, int64_t len, int64_t pos) {
  return static_cast<uint8_t>(v ^ table[Mod10(len) * 10 + Mod10(pos)]);
}

void BoxKorvoDll::ScrambleRange(const KorvoTable& table, uint8_t* data, size_t n,
                                uint64_t totalLength, uint64_t absolutePos) {
  if (n == 0) return;
  const uint8_t* row = table.data() + (totalLength % 10) * 10;
  const unsigned column = static_cast<unsigned>(absolutePos % 10);

  if (n < 64) {
    unsigned c = column;
    for (size_t i = 0; i < n; ++i) {
      data[i] ^= row[c];
      c = c == 9 ? 0 : c + 1;
    }
    return;
  }

  // The row twice over, so any rotation of it is 10 contiguous bytes.
  uint8_t doubled[20];
  std::memcpy(doubled, row, 10);
  std::memcpy(doubled + 10, row, 10);
  alignas(64) uint8_t pattern[kBlock];
  for (size_t at = 0; at < kBlock; at += 10) std::memcpy(pattern + at, doubled + column, 10);
  uint64_t words[kBlock / 8];
  std::memcpy(words, pattern, kBlock);

  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint8_t* p = data + i;
    for (size_t w = 0; w < kBlock / 8; ++w) {
      uint64_t x;
      std::memcpy(&x, p + w * 8, 8);
      x ^= words[w];
      std::memcpy(p + w * 8, &x, 8);
    }
  }
  // The tail is shorter than a block and starts at the block's first column again.
  const size_t tailWords = (n - i) / 8;
  for (size_t w = 0; w < tailWords; ++w, i += 8) {
    uint64_t x;
    std::memcpy(&x, data + i, 8);
    x ^= words[w];
    std::memcpy(data + i, &x, 8);
  }
  for (size_t k = tailWords * 8; i < n; ++i, ++k) data[i] ^= pattern[k];
}

uint8_t BoxKorvoDll::_EncryptDll(uint8_t v, int32_t len, int32_t pos) {
  return ScrambleByte(BoxKorvoTables::module, v, len, pos);
}

uint8_t BoxKorvoDll::_EncryptNet(uint8_t v, int32_t len, int32_t pos) {
  return ScrambleByte(BoxKorvoTables::network, v, len, pos);
}

uint8_t BoxKorvoDll::_EncryptRes(uint8_t v, int32_t len, int32_t pos) {
  return ScrambleByte(BoxKorvoTables::resources, v, len, pos);
}

std::span<uint8_t> BoxKorvoDll::EncryptDll(std::span<uint8_t> fileData) {
  ScrambleRange(BoxKorvoTables::module, fileData.data(), fileData.size(), fileData.size(), 0);
  return fileData;
}

std::span<uint8_t> BoxKorvoDll::EncryptNet(std::span<uint8_t> fileData) {
  ScrambleRange(BoxKorvoTables::network, fileData.data(), fileData.size(), fileData.size(), 0);
  return fileData;
}

std::span<uint8_t> BoxKorvoDll::EncryptRes(std::span<uint8_t> fileData) {
  ScrambleRange(BoxKorvoTables::resources, fileData.data(), fileData.size(), fileData.size(), 0);
  return fileData;
}

std::vector<uint8_t>& BoxKorvoDll::EncryptDll(std::vector<uint8_t>& fileData) {
  EncryptDll(std::span<uint8_t>(fileData));
  return fileData;
}

std::vector<uint8_t>& BoxKorvoDll::EncryptNet(std::vector<uint8_t>& fileData) {
  EncryptNet(std::span<uint8_t>(fileData));
  return fileData;
}

std::vector<uint8_t>& BoxKorvoDll::EncryptRes(std::vector<uint8_t>& fileData) {
  EncryptRes(std::span<uint8_t>(fileData));
  return fileData;
}

void BoxKorvoDll::DecryptResChunk(uint8_t* data, size_t n, uint64_t fileLength,
                                  uint64_t absolutePos) {
  ScrambleRange(BoxKorvoTables::resources, data, n, fileLength, absolutePos);
}

}  // namespace korvo
