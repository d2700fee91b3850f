#pragma once
// The growable byte buffer with one read/write position under the binary archive, and the
// definition of the binary format: values back to back, little-endian, no header, tags or
// padding. Strings are an int32 UTF-8 byte count and the bytes; typed arrays an int32 count and
// the elements.
//
// Damaged or short data never fails loudly: a scalar that does not fit before the capacity
// leaves its target and the position unchanged, a string reads as "", an array as null. Every
// count is checked against the bytes that remain (64-bit arithmetic, no overflow), so a reader
// never allocates more than the data could hold.
//
// Sections: construction and reset; stream interface; scalars; strings and fixed-width texts;
// typed arrays and raw blocks; growth.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "serialization/SerializeType.h"

namespace korvo {

class CSerialzieStream {
 public:
  // Seek origins.
  static constexpr int32_t kBegin = 0, kCurrent = 1, kEnd = 2;

  // --- construction and reset ---
  explicit CSerialzieStream(SerializeType arType = SerializeType::read);
  CSerialzieStream(SerializeType arType, ByteArray buffer, int32_t nBufSize);

  // Rewinds (size and position 0) and keeps the buffer, so its bytes can be read again.
  void ResetStream(SerializeType arType);
  // Read mode reads `buffer` in place, nBufSize limited to 0 .. the array's length. The writing
  // modes make a buffer of nBufSize bytes (at least 0) holding what `buffer` has of its first
  // nBufSize bytes, zeros for the rest, and have that length.
  void ResetStream(SerializeType arType, ByteArray buffer, int32_t nBufSize);

  ByteArray GetBuffer() const { return m_pData; }
  // The position: after a writing pass, the number of bytes written.
  int32_t GetBufferSize() const { return m_nPos; }
  const uint8_t* Data() const { return m_data; }
  int32_t Capacity() const { return m_nSizeMax; }
  SerializeType Direction() const { return m_arType; }

  // --- stream interface ---
  bool CanRead() const { return m_arType == SerializeType::read; }
  bool CanSeek() const { return true; }
  bool CanWrite() const { return m_arType != SerializeType::read; }
  int64_t Length() const { return m_nSize; }
  int64_t Position() const { return m_nPos; }
  void Position(int64_t value) { Seek(value, kBegin); }
  // Position and size 0; the buffer stays for the next pass.
  void Flush() { m_nPos = m_nSize = 0; }
  // The offset is taken as 32 bits; the result is limited to 0 .. capacity. In the writing modes
  // a position beyond the size raises the size.
  int64_t Seek(int64_t offset, int32_t origin);
  void SetLength(int64_t value);
  // Copies min(count, size - position) bytes (limited to the target) and returns how many.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count);
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count);
  // Copies count bytes; the ranges are limited to both arrays (a null target becomes an array
  // long enough).
  static void CopyArray(std::span<const uint8_t> src, int32_t nSrcOffset, ByteArray& des,
                        int32_t nDesOffset, int32_t count);

  // --- scalars ---
  void ReadInt(int32_t& v) { GetScalar(v); }
  void ReadInt(uint32_t& v) { GetScalar(v); }
  void ReadInt(int64_t& v) { GetScalar(v); }
  void ReadInt(uint64_t& v) { GetScalar(v); }
  void ReadInt(uint8_t& v) { GetScalar(v); }
  void ReadInt(int16_t& v) { GetScalar(v); }
  void ReadInt(uint16_t& v) { GetScalar(v); }
  void ReadInt(float& v) { GetScalar(v); }
  void ReadInt(double& v) { GetScalar(v); }
  void ReadInt(bool& v) {
    uint8_t b;
    if (GetScalar(b)) v = b != 0;
  }
  void ReadInt(engine::Color32& v);
  // True when the value fitted (and was stored).
  template <class T>
  bool TryRead(T& v) {
    int32_t before = m_nPos;
    ReadInt(v);
    return m_nPos != before;
  }

  void WriteInt(int32_t v) { PutScalar(v); }
  void WriteInt(uint32_t v) { PutScalar(v); }
  void WriteInt(int64_t v) { PutScalar(v); }
  void WriteInt(uint64_t v) { PutScalar(v); }
  void WriteInt(uint8_t v) { PutScalar(v); }
  void WriteInt(int16_t v) { PutScalar(v); }
  void WriteInt(uint16_t v) { PutScalar(v); }
  void WriteInt(float v) { PutScalar(v); }
  void WriteInt(double v) { PutScalar(v); }
  void WriteInt(bool v) { PutScalar(static_cast<uint8_t>(v ? 1 : 0)); }
  void WriteInt(engine::Color32 v);
  // Any other type (long long, char, int8_t, ...) would silently pick a neighbouring width.
  template <class T>
  void WriteInt(T) = delete;

  // --- strings and fixed-width texts ---
  void ReadString(std::string& str) {
    if (!TryReadString(str)) str.clear();
  }
  // False (and `str` untouched) when the count cannot be read, is negative or announces more
  // bytes than remain; a count of 0 gives "".
  bool TryReadString(std::string& str);
  // Invalid UTF-8 is written as U+FFFD, so what is written reads back unchanged.
  void WriteString(std::string_view str);
  void PushTextString(std::string_view str);
  void PushTextString(const ByteArray& bytes);
  void ReadStringUTF8(std::string& str, int32_t nLen);
  void WriteStringUTF8(std::string_view str, int32_t nSize);
  void ReadStringUTF32(std::string& str, int32_t nLen);
  void WriteStringUTF32(std::string_view str, int32_t nSize);

  // --- typed arrays and raw blocks ---
  // A read gives a new array, except that an array held by the caller alone is refilled in
  // place (no one else can see the difference, and reading records then allocates nothing).
  void ReadIntArray(Array<uint8_t>& a);
  void ReadIntArray(Array<int32_t>& a);
  void ReadIntArray(Array<uint32_t>& a);
  void ReadIntArray(Array<float>& a);
  void ReadIntArray(Array<std::string>& a);
  void ReadIntArray(Array<engine::Vector3>& a);
  void ReadIntArray(Array<engine::Color32>& a);
  void WriteIntArray(const Array<uint8_t>& a);
  void WriteIntArray(const Array<int32_t>& a);
  void WriteIntArray(const Array<uint32_t>& a);
  void WriteIntArray(const Array<float>& a);
  void WriteIntArray(const Array<std::string>& a);
  void WriteIntArray(const Array<engine::Vector3>& a);
  void WriteIntArray(const Array<engine::Color32>& a);
  // Raw block of nLen bytes: a null target becomes nLen zero bytes; at most the target's length
  // is copied, and copying stops at the capacity.
  void ReadArray(ByteArray& vArray, int32_t nLen);
  void WriteArray(const ByteArray& vArray, int32_t nLen);

  // Bulk copies for the typed arrays: CopyOut takes n bytes that the caller checked are there;
  // PushRaw appends n bytes.
  void CopyOut(void* target, size_t n);
  void PushRaw(const void* bytes, size_t n);

 private:
  template <class T>
  bool GetScalar(T& v) {
    constexpr int32_t w = sizeof(T);
    if (m_nPos > m_nSizeMax - w) return false;
    if constexpr (std::endian::native == std::endian::little || w == 1) {
      std::memcpy(&v, m_data + m_nPos, w);
    } else {
      uint8_t tmp[w];
      for (int32_t i = 0; i < w; ++i) tmp[i] = m_data[m_nPos + w - 1 - i];
      std::memcpy(&v, tmp, w);
    }
    m_nPos += w;
    return true;
  }

  template <class T>
  void PutScalar(T v) {
    constexpr int32_t w = sizeof(T);
    if (m_nPos > m_nSizeMax - w && !Grow(w)) return;
    if constexpr (std::endian::native == std::endian::little || w == 1) {
      std::memcpy(m_data + m_nPos, &v, w);
    } else {
      uint8_t tmp[w];
      std::memcpy(tmp, &v, w);
      for (int32_t i = 0; i < w; ++i) m_data[m_nPos + i] = tmp[w - 1 - i];
    }
    m_nPos += w;
    if (m_nPos > m_nSize) m_nSize = m_nPos;
  }

  // Reads the element count of a typed array; 0 when it cannot be read.
  int32_t ReadCount();
  // Whether count elements of `width` bytes fit from the position (`whole`: in the whole
  // capacity instead).
  bool Fits(int32_t count, int64_t width, bool whole) const;
  // Stores bytes at the position, growing first; false when the buffer cannot hold them.
  bool PutBytes(const uint8_t* bytes, int64_t n, int64_t padTo);

  // --- growth ---
  // Makes room for n bytes at the position (a position past the capacity, left by a fixed-width
  // read, is first pulled back to the capacity). False when the buffer would exceed 2 GiB.
  bool Grow(int64_t n);
  void Reserve(int64_t capacity);
  void Advance(int64_t n);

  ByteArray m_pData;
  uint8_t* m_data = nullptr;
  int32_t m_nSize = 0;
  int32_t m_nSizeMax = 0;
  int32_t m_nPos = 0;
  SerializeType m_arType = SerializeType::read;
  bool m_bLittleByte = std::endian::native == std::endian::little;
};

}  // namespace korvo
