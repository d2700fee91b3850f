#pragma once
// Stateless byte scrambler: each byte is XORed with an entry of a fixed 10 x 10 table whose row is
// the data's total length mod 10 and whose column is the byte's absolute position mod 10. The same
// call scrambles and unscrambles, and data may be processed in any chunking as long as every byte
// gets the total length and its absolute position. Safe on any thread (no state).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/BoxKorvoTables.h"

namespace korvo {

class BoxKorvoDll {
 public:
  // Name of the native library that held the primitives; they are linked into the program.
  static constexpr const char* dll = "__Internal";

  // Per-byte primitive with the resources table (the bundle stream's unit of work).
  static uint8_t _EncryptRes(uint8_t v, int32_t len, int32_t pos);

  // Whole-array forms, in place: len = the array's length, pos = the byte's index. The array is
  // returned for chaining.
  static std::vector<uint8_t>& EncryptDll(std::vector<uint8_t>& fileData);
  static std::vector<uint8_t>& EncryptNet(std::vector<uint8_t>& fileData);
  static std::vector<uint8_t>& EncryptRes(std::vector<uint8_t>& fileData);
  static std::span<uint8_t> EncryptDll(std::span<uint8_t> fileData);
  static std::span<uint8_t> EncryptNet(std::span<uint8_t> fileData);
  static std::span<uint8_t> EncryptRes(std::span<uint8_t> fileData);

  // Unscrambles (or scrambles) `n` bytes at `data` that sit at `absolutePos` inside a resources-
  // table file of `fileLength` bytes. This is the read primitive of the bundle stream: identical
  // bytes to calling _EncryptRes per byte, but pattern-based.
  static void DecryptResChunk(uint8_t* data, size_t n, uint64_t fileLength, uint64_t absolutePos);

  // Table-generic forms, for tools that scramble with a given table.
  static uint8_t ScrambleByte(const KorvoTable& table, uint8_t v, int64_t len, int64_t pos);
  static void ScrambleRange(const KorvoTable& table, uint8_t* data, size_t n, uint64_t totalLength,
                            uint64_t absolutePos);

 private:
  friend struct BoxKorvoDllTestAccess;

  static uint8_t _EncryptDll(uint8_t v, int32_t len, int32_t pos);
  static uint8_t _EncryptNet(uint8_t v, int32_t len, int32_t pos);
};

}  // namespace korvo
