// Sections:
//   construction and reset           buffers handed in, taken over or started afresh
//   stream interface                 seek, length, block reads and writes
//   scalars                          the colour, as its bytes a, r, g, b
//   strings and fixed-width texts    length-prefixed UTF-8, fixed-size UTF-8 and UTF-32 fields
//   typed arrays and raw blocks      counted arrays per element type, raw byte blocks
//   growth                           bounded writes and the buffer's growth

#include "serialization/CSerialzieStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/engine/Console.h"
#include "platform/engine/Utf.h"

namespace korvo {
namespace {

// Sizes and positions are int32, so no buffer can be larger than this.
constexpr int64_t kMaxBuffer = std::numeric_limits<int32_t>::max();
// Growth requests are rounded up to a multiple of this, and it is the smallest capacity Grow asks
// for.
constexpr int64_t kGranule = 4096;

// Negative values become 0 and values above kMaxBuffer become kMaxBuffer.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxBuffer));
}

// Eight bytes at a time: no byte has its top bit set.
bool IsAscii(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  // Collects every bit seen in any word or byte, so one test at the end covers the whole text.
  uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    // memcpy because the text may start at an address that is not aligned for a uint64_t.
    std::memcpy(&w, p, 8);
    high |= w;
  }
  // The last 0 to 7 bytes land in the lowest byte of `high`, which the mask also tests. A text of
  // 11 bytes takes one word and three single bytes.
  for (; n > 0; ++p, --n) high |= static_cast<uint8_t>(*p);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace

// --- construction and reset ---

CSerialzieStream::CSerialzieStream(SerializeType arType) : m_arType(arType) {}

CSerialzieStream::CSerialzieStream(SerializeType arType, ByteArray buffer, int32_t nBufSize) {
  ResetStream(arType, std::move(buffer), nBufSize);
}

// Only the size and position go back to 0. The buffer and its capacity stay, so a writer that is
// reset fills the storage it already has.
void CSerialzieStream::ResetStream(SerializeType arType) {
  m_nSize = 0;
  m_nPos = 0;
  m_arType = arType;
  m_bLittleByte = std::endian::native == std::endian::little;
}

void CSerialzieStream::ResetStream(SerializeType arType, ByteArray buffer, int32_t nBufSize) {
  // A null buffer counts as 0 bytes, which gives an empty stream for reading and n zero bytes for
  // writing.
  int64_t available = buffer ? static_cast<int64_t>(buffer->size()) : 0;
  int32_t n;
  if (arType == SerializeType::read) {
    // Reading in place: never past the caller's array.
    n = static_cast<int32_t>(std::clamp<int64_t>(nBufSize, 0, std::min(available, kMaxBuffer)));
    m_pData = std::move(buffer);
  } else {
    // The stream owns n bytes; those the caller's array lacks are zero.
    n = ClampToInt32(nBufSize);
    // For nBufSize 10 and a caller's array of 6 bytes, 6 are copied and the last 4 stay zero. The
    // caller's array is left unchanged by later writes.
    m_pData = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n));
    auto copied = static_cast<size_t>(std::min<int64_t>(n, available));
    if (copied > 0) std::memcpy(m_pData->data(), buffer->data(), copied);
  }
  // m_data caches the address inside m_pData, so it has to be renewed whenever m_pData is
  // replaced, as Reserve also does.
  m_data = m_pData ? m_pData->data() : nullptr;
  // Size and capacity start equal and the position is 0, so the first write to a stream made from
  // a buffer overwrites its start; Seek to the end first to add behind it.
  m_nSize = m_nSizeMax = n;
  m_nPos = 0;
  m_arType = arType;
  m_bLittleByte = std::endian::native == std::endian::little;
}

// --- stream interface ---

int64_t CSerialzieStream::Seek(int64_t offset, int32_t origin) {
  // An offset of 0x100000005 counts as 5 and 0xFFFFFFFF as -1. The sums below are 64-bit, so they
  // cannot overflow. An unknown origin leaves the position where it is.
  int64_t off = static_cast<int32_t>(static_cast<uint64_t>(offset));  // taken as 32 bits
  int64_t pos = m_nPos;
  if (origin == kBegin) {
    pos = off;
  } else if (origin == kCurrent) {
    pos = m_nPos + off;
  } else if (origin == kEnd) {
    pos = m_nSize + off;
  }
  // The limit is the capacity, not the size, and seeking never allocates.
  m_nPos = static_cast<int32_t>(std::clamp<int64_t>(pos, 0, m_nSizeMax));
  // In a writable stream the skipped bytes become content. With size 10 and capacity 4096, Seek to
  // 100 makes the size 100; a reading stream keeps its size of 10.
  if (CanWrite() && m_nPos > m_nSize) m_nSize = m_nPos;
  return m_nPos;
}

// The length cannot exceed the capacity. Shortening pulls the position back to the new end but
// keeps the allocation.
void CSerialzieStream::SetLength(int64_t value) {
  m_nSize = static_cast<int32_t>(std::clamp<int64_t>(value, 0, m_nSizeMax));
  if (m_nPos > m_nSize) m_nPos = m_nSize;
}

int32_t CSerialzieStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (offset < 0 || count <= 0 || static_cast<size_t>(offset) >= buffer.size()) return 0;
  // This block read ends at m_nSize, whereas the typed reads check against the capacity
  // m_nSizeMax. The position may lie behind m_nSize after a Seek or Advance; the difference is
  // then negative and nothing is read.
  int64_t n = std::min<int64_t>(
      {count, int64_t{m_nSize} - m_nPos, static_cast<int64_t>(buffer.size()) - offset});
  if (n <= 0) return 0;
  std::memcpy(buffer.data() + offset, m_data + m_nPos, static_cast<size_t>(n));
  m_nPos += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

void CSerialzieStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  if (count < 1 || offset < 0 || static_cast<size_t>(offset) >= buffer.size()) return;
  // A count beyond the source is cut to what the source holds, without padding.
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buffer.size()) - offset);
  PutBytes(buffer.data() + offset, n, n);
}

void CSerialzieStream::CopyArray(std::span<const uint8_t> src, int32_t nSrcOffset, ByteArray& des,
                                 int32_t nDesOffset, int32_t count) {
  if (count <= 0 || nSrcOffset < 0 || nDesOffset < 0) return;
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(src.size()) - nSrcOffset);
  if (n <= 0) return;
  size_t need = static_cast<size_t>(nDesOffset + n);
  // A missing target is made just large enough, with zeros before nDesOffset.
  if (!des) des = std::make_shared<std::vector<uint8_t>>(need);
  // An existing target is never resized. With 6 bytes in it, nDesOffset 4 and count 5, only 2
  // bytes are copied.
  if (des->size() < need) n = static_cast<int64_t>(des->size()) - nDesOffset;
  if (n <= 0) return;
  std::memcpy(des->data() + nDesOffset, src.data() + nSrcOffset, static_cast<size_t>(n));
}

// --- scalars ---

void CSerialzieStream::ReadInt(engine::Color32& v) {
  // Too few bytes leave the colour and the position unchanged. Subtracting from the capacity
  // avoids the int32 overflow that m_nPos + 4 could cause near the limit.
  if (m_nPos > m_nSizeMax - 4) return;
  const uint8_t* p = m_data + m_nPos;
  v.a = p[0];
  v.r = p[1];
  v.g = p[2];
  v.b = p[3];
  m_nPos += 4;
}

void CSerialzieStream::WriteInt(engine::Color32 v) {
  const uint8_t bytes[4] = {v.a, v.r, v.g, v.b};
  PutBytes(bytes, 4, 4);
}

// --- strings and fixed-width texts ---

bool CSerialzieStream::TryReadString(std::string& str) {
  int32_t count = 0;
  if (!GetScalar(count)) return false;
  // A count of 5 with 3 bytes left fails here. `str` is untouched, but the position remains behind
  // the count rather than returning to its start.
  if (count < 0 || count > m_nSizeMax - m_nPos) return false;
  const char* p = reinterpret_cast<const char*>(m_data + m_nPos);
  std::string_view bytes(p, static_cast<size_t>(count));
  // Valid text (nearly always ASCII) goes straight into the target, reusing its storage; only
  // invalid sequences need the decode that replaces them.
  if (IsAscii(bytes) || engine::utf::IsValidUtf8(bytes)) {
    str.assign(bytes);
  } else {
    str = engine::utf::DecodeUtf8(m_data + m_nPos, bytes.size());
  }
  // Moves by the stored byte count, since a decoded text with replacements can have another
  // length.
  m_nPos += count;
  return true;
}

void CSerialzieStream::WriteString(std::string_view str) {
  if (!engine::utf::IsValidUtf8(str)) {
    // Relies on Sanitize returning valid UTF-8, so that the nested call goes straight on to
    // writing.
    WriteString(engine::utf::Sanitize(str));
    return;
  }
  // The 4 bytes taken off are the space for the count in front of the text.
  if (str.size() > static_cast<size_t>(kMaxBuffer - 4)) {
    engine::Console::Error("CSerialzieStream: string of " + std::to_string(str.size()) +
                           " bytes does not fit the archive; written as empty");
    str = {};
  }
  auto n = static_cast<int32_t>(str.size());
  // Makes room for count and text together, so a refused growth writes neither. "abc" needs 7
  // bytes.
  if (m_nPos > m_nSizeMax - 4 - n && !Grow(int64_t{4} + n)) return;
  PutScalar(n);
  if (n > 0) PutBytes(reinterpret_cast<const uint8_t*>(str.data()), n, n);
}

// Writes the bare bytes with no count in front, so a reader has to know the length by other means.
void CSerialzieStream::PushTextString(std::string_view str) {
  if (!str.empty())
    PutBytes(reinterpret_cast<const uint8_t*>(str.data()), std::ssize(str), std::ssize(str));
}

void CSerialzieStream::PushTextString(const ByteArray& bytes) {
  if (bytes && !bytes->empty()) {
    PutBytes(bytes->data(), std::ssize(*bytes), std::ssize(*bytes));
  }
}

void CSerialzieStream::ReadStringUTF8(std::string& str, int32_t nLen) {
  // A negative width moves nothing; from 0 upward the position moves by the width whether or not
  // text was read.
  if (nLen < 0) {
    str.clear();
    return;
  }
  str.clear();
  if (nLen > 0 && nLen <= m_nSizeMax - m_nPos) {
    const uint8_t* p = m_data + m_nPos;
    const void* zero = std::memchr(p, 0, static_cast<size_t>(nLen));
    // Text ends at the first zero byte, or fills the whole field when there is none. In a field of
    // 8 holding "abc" and zeros, n is 3 while the position moves by 8.
    size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p)
                    : static_cast<size_t>(nLen);
    str = engine::utf::DecodeUtf8(p, n);
  }
  // When the field does not fit, the position ends up behind the buffer, so reads that follow do
  // not fit either, instead of taking leftover bytes for their values.
  Advance(nLen);
}

void CSerialzieStream::WriteStringUTF8(std::string_view str, int32_t nSize) {
  if (nSize < 0) return;
  std::string clean = engine::utf::IsValidUtf8(str) ? std::string() : engine::utf::Sanitize(str);
  // `text` may point into `clean`, which therefore has to live until PutBytes has copied it.
  std::string_view text = clean.empty() ? str : std::string_view(clean);
  // The width is in bytes. "abc" in a width of 8 is followed by 5 zeros; a text that fills the
  // field gets no terminating zero, which ReadStringUTF8 accepts.
  int64_t n = std::min<int64_t>(nSize, std::ssize(text));
  PutBytes(reinterpret_cast<const uint8_t*>(text.data()), n, nSize);
}

void CSerialzieStream::ReadStringUTF32(std::string& str, int32_t nLen) {
  if (nLen < 0) {
    str.clear();
    return;
  }
  str.clear();
  // nLen counts units of 4 bytes, so 4 units occupy 16. The product is 64-bit because 4 * nLen can
  // exceed int32.
  int64_t width = int64_t{4} * nLen;
  if (nLen > 0 && width <= int64_t{m_nSizeMax} - m_nPos) {
    const uint8_t* p = m_data + m_nPos;
    size_t units = 0;
    while (units < static_cast<size_t>(nLen)) {
      const uint8_t* u = p + 4 * units;
      // Only a unit whose four bytes are all zero ends the text; 'A' is stored as 41 00 00 00 and
      // must not stop the scan. Testing bytes needs neither alignment nor a particular byte order.
      if ((u[0] | u[1] | u[2] | u[3]) == 0) break;
      ++units;
    }
    str = engine::utf::DecodeUtf32LE(p, units);
  }
  Advance(width);
}

void CSerialzieStream::WriteStringUTF32(std::string_view str, int32_t nSize) {
  if (nSize < 0) return;
  std::vector<uint8_t> units;
  engine::utf::AppendUtf32LE(str, units);
  int64_t width = int64_t{4} * nSize;
  // The width is a multiple of 4, so cutting a long text drops whole units and never splits one.
  int64_t n = std::min<int64_t>(width, std::ssize(units));
  PutBytes(units.data(), n, width);
}

// --- typed arrays and raw blocks ---

int32_t CSerialzieStream::ReadCount() {
  // A count that cannot be read stays 0, which the array readers turn into a null array.
  int32_t count = 0;
  GetScalar(count);
  return count;
}

// With `whole` set, the elements are measured against the entire buffer instead of the bytes left.
// That still keeps a damaged count from allocating far beyond the buffer, while each element then
// checks its own bytes. The 64-bit product cannot overflow for the widths used here.
bool CSerialzieStream::Fits(int32_t count, int64_t width, bool whole) const {
  int64_t room = whole ? int64_t{m_nSizeMax} : int64_t{m_nSizeMax} - m_nPos;
  return int64_t{count} * width <= room;
}

namespace {

// A new array of count elements. An array that only the caller holds is reused instead: nobody
// else can tell the difference, and a reading pass over records then allocates nothing.
template <class T>
std::vector<T>& FreshArray(Array<T>& a, int32_t count) {
  // When others share the array, they keep their old contents and the caller gets a new one.
  if (a && a.use_count() == 1) {
    if constexpr (std::is_same_v<T, std::string>) {
      a->resize(static_cast<size_t>(count));  // every element is assigned by its read
    } else {
      // Resets old elements too, so a reused array shows no values from the previous record where
      // a read does not fit.
      a->assign(static_cast<size_t>(count), T{});
    }
  } else {
    a = std::make_shared<std::vector<T>>(static_cast<size_t>(count));
  }
  return *a;
}

template <class T>
void ReadScalarArray(CSerialzieStream& s, int32_t count, Array<T>& a) {
  std::vector<T>& v = FreshArray(a, count);
  // On a little-endian host these 4-byte elements already lie in memory as the archive stores
  // them, so one copy replaces the loop. Color32 is excluded because ReadInt maps its stored order
  // a, r, g, b to the fields.
  if constexpr (std::endian::native == std::endian::little && sizeof(T) == 4 &&
                !std::is_same_v<T, engine::Color32>) {
    // The caller checked that every element fits.
    s.CopyOut(v.data(), static_cast<size_t>(count) * 4);
  } else {
    for (T& e : v) s.ReadInt(e);
  }
}

template <class T>
void WriteScalarArray(CSerialzieStream& s, const Array<T>& a) {
  // Null and empty arrays both go out as a count of 0, and the readers return null for both.
  if (!a) {
    s.WriteInt(int32_t{0});
    return;
  }
  s.WriteInt(static_cast<int32_t>(a->size()));
  if constexpr (std::endian::native == std::endian::little && sizeof(T) == 4 &&
                !std::is_same_v<T, engine::Color32>) {
    s.PushRaw(a->data(), a->size() * 4);
  } else {
    for (const T& v : *a) s.WriteInt(v);
  }
}

}  // namespace

void CSerialzieStream::ReadIntArray(Array<uint8_t>& a) {
  int32_t count = ReadCount();
  // For a count below 1 or larger than the bytes left, the caller gets null and the position stays
  // behind the count; no element bytes are skipped.
  if (count < 1 || !Fits(count, 1, false)) {
    a = nullptr;
    return;
  }
  std::vector<uint8_t>& v = FreshArray(a, count);
  std::memcpy(v.data(), m_data + m_nPos, static_cast<size_t>(count));
  m_nPos += count;
}

void CSerialzieStream::ReadIntArray(Array<int32_t>& a) {
  int32_t count = ReadCount();
  if (count < 1 || !Fits(count, 4, false)) {
    a = nullptr;
    return;
  }
  ReadScalarArray(*this, count, a);
}

void CSerialzieStream::ReadIntArray(Array<uint32_t>& a) {
  int32_t count = ReadCount();
  if (count < 1 || !Fits(count, 4, false)) {
    a = nullptr;
    return;
  }
  ReadScalarArray(*this, count, a);
}

void CSerialzieStream::ReadIntArray(Array<float>& a) {
  int32_t count = ReadCount();
  if (count < 1 || !Fits(count, 4, false)) {
    a = nullptr;
    return;
  }
  ReadScalarArray(*this, count, a);
}

void CSerialzieStream::ReadIntArray(Array<engine::Color32>& a) {
  int32_t count = ReadCount();
  if (count < 1 || !Fits(count, 4, false)) {
    a = nullptr;
    return;
  }
  ReadScalarArray(*this, count, a);
}

void CSerialzieStream::ReadIntArray(Array<std::string>& a) {
  int32_t count = ReadCount();
  // Each string takes at least the 4 bytes of its own count, which gives the smallest possible
  // width per element.
  if (count < 1 || !Fits(count, 4, true)) {
    a = nullptr;
    return;
  }
  for (std::string& s : FreshArray(a, count)) ReadString(s);
}

void CSerialzieStream::ReadIntArray(Array<engine::Vector3>& a) {
  int32_t count = ReadCount();
  // Three floats make 12 bytes. In a 64-byte buffer with 12 bytes left, a count of 3 passes (36 <=
  // 64): the first vector is read and the other two stay at their defaults.
  if (count < 1 || !Fits(count, 12, true)) {
    a = nullptr;
    return;
  }
  for (engine::Vector3& v : FreshArray(a, count)) {
    GetScalar(v.x);
    GetScalar(v.y);
    GetScalar(v.z);
  }
}

void CSerialzieStream::WriteIntArray(const Array<uint8_t>& a) {
  if (!a) {
    WriteInt(int32_t{0});
    return;
  }
  WriteInt(static_cast<int32_t>(a->size()));
  PutBytes(a->data(), std::ssize(*a), std::ssize(*a));
}
void CSerialzieStream::WriteIntArray(const Array<int32_t>& a) {
  WriteScalarArray(*this, a);
}
void CSerialzieStream::WriteIntArray(const Array<uint32_t>& a) {
  WriteScalarArray(*this, a);
}
void CSerialzieStream::WriteIntArray(const Array<float>& a) {
  WriteScalarArray(*this, a);
}
void CSerialzieStream::WriteIntArray(const Array<engine::Color32>& a) {
  WriteScalarArray(*this, a);
}

void CSerialzieStream::WriteIntArray(const Array<std::string>& a) {
  if (!a) {
    WriteInt(int32_t{0});
    return;
  }
  WriteInt(static_cast<int32_t>(a->size()));
  for (const std::string& s : *a) WriteString(s);
}

void CSerialzieStream::WriteIntArray(const Array<engine::Vector3>& a) {
  if (!a) {
    WriteInt(int32_t{0});
    return;
  }
  WriteInt(static_cast<int32_t>(a->size()));
  for (const engine::Vector3& v : *a) {
    WriteInt(v.x);
    WriteInt(v.y);
    WriteInt(v.z);
  }
}

void CSerialzieStream::ReadArray(ByteArray& vArray, int32_t nLen) {
  if (nLen < 0) return;
  // A null array is made nLen bytes long and zeroed, so whatever the archive cannot supply stays
  // zero.
  if (!vArray) vArray = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(nLen));
  // An existing array also limits the read: with nLen 16, an array of 10 and 40 bytes left, 10
  // bytes are copied and the position moves by 10, not by 16.
  int64_t n = std::min<int64_t>({nLen, std::ssize(*vArray), int64_t{m_nSizeMax} - m_nPos});
  if (n <= 0) return;
  std::memcpy(vArray->data(), m_data + m_nPos, static_cast<size_t>(n));
  m_nPos += static_cast<int32_t>(n);
}

void CSerialzieStream::WriteArray(const ByteArray& vArray, int32_t nLen) {
  if (nLen < 0) return;
  // Always fills nLen bytes: an array of 3 with nLen 8 is followed by 5 zeros, and a null array
  // becomes 8 zeros.
  int64_t n = vArray ? std::min<int64_t>(nLen, std::ssize(*vArray)) : 0;
  PutBytes(vArray ? vArray->data() : nullptr, n, nLen);
}

// Makes no check of its own; the caller must have made sure with Fits that n bytes remain.
void CSerialzieStream::CopyOut(void* target, size_t n) {
  std::memcpy(target, m_data + m_nPos, n);
  m_nPos += static_cast<int32_t>(n);
}

// Copies the bytes in memory order, so it suits only elements whose memory layout equals the
// archive's.
void CSerialzieStream::PushRaw(const void* bytes, size_t n) {
  PutBytes(static_cast<const uint8_t*>(bytes), static_cast<int64_t>(n), static_cast<int64_t>(n));
}

// --- growth ---

bool CSerialzieStream::PutBytes(const uint8_t* bytes, int64_t n, int64_t padTo) {
  if (padTo < 1) return true;
  // Growing comes first because it can replace m_data, which the copies below use.
  if (int64_t{m_nPos} + padTo > m_nSizeMax && !Grow(padTo)) return false;
  if (n > 0) std::memcpy(m_data + m_nPos, bytes, static_cast<size_t>(n));
  // The padding is cleared explicitly, since a reused buffer still holds bytes from earlier
  // passes.
  if (padTo > n) std::memset(m_data + m_nPos + n, 0, static_cast<size_t>(padTo - n));
  m_nPos += static_cast<int32_t>(padTo);
  // Overwriting earlier content after a Seek back leaves the size alone; only writing past the end
  // extends it.
  if (m_nPos > m_nSize) m_nSize = m_nPos;
  return true;
}

// Makes room for n bytes from the position onward, and returns false only when that would pass
// kMaxBuffer.
bool CSerialzieStream::Grow(int64_t n) {
  if (n < 1) return true;
  // Advance can leave the position behind the capacity; writing resumes at the end of the buffer
  // then.
  if (m_nPos > m_nSizeMax) m_nPos = m_nSizeMax;
  if (int64_t{m_nPos} + n <= m_nSizeMax) return true;
  if (int64_t{m_nPos} + n > kMaxBuffer) {
    engine::Console::Error("CSerialzieStream: write of " + std::to_string(n) +
                           " bytes would exceed the 2 GiB archive limit; dropped");
    return false;
  }
  int64_t rounded = (n + kGranule - 1) / kGranule * kGranule;
  // Doubling keeps the number of copies low over many small writes. From capacity 4096 with n 100,
  // the request rounds to 4096 and the result is 12288; from capacity 0 with n 10 it is 4096.
  // Capping at kMaxBuffer still leaves enough room, because the check above has passed.
  int64_t capacity = std::max<int64_t>(kGranule, 2 * int64_t{m_nSizeMax} + rounded);
  Reserve(std::min(capacity, kMaxBuffer));
  return true;
}

void CSerialzieStream::Reserve(int64_t capacity) {
  if (capacity <= m_nSizeMax) return;
  auto fresh = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(capacity));
  // The content must be copied before m_pData is replaced, since m_data still points into the old
  // array. Only the first m_nSize bytes carry over; the rest of the new array is zero.
  if (m_nSize > 0) std::memcpy(fresh->data(), m_data, static_cast<size_t>(m_nSize));
  m_pData = std::move(fresh);
  m_data = m_pData->data();
  m_nSizeMax = static_cast<int32_t>(capacity);
}

void CSerialzieStream::Advance(int64_t n) {
  // Limited to the int32 range but deliberately not to the capacity, so a skipped field that does
  // not fit leaves the stream past its end.
  m_nPos = ClampToInt32(int64_t{m_nPos} + n);
}

}  // namespace korvo
