// The binary format byte for byte, buffer growth and the damaged-input contract.

#include "serialization/CSerialzieStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/serialization/ArchiveBytes.h"

namespace {

using archive_test::Bytes;
using archive_test::Hex;
using archive_test::Written;
using korvo::Array;
using korvo::CSerialzieStream;
using korvo::SerializeType;

// Runs the callback on a fresh write-mode stream. Passing GetBufferSize() keeps the unused part of
// the 4096-byte allocation out of the comparison.
std::vector<uint8_t> Encode(const std::function<void(CSerialzieStream&)>& write) {
  CSerialzieStream s(SerializeType::write);
  write(s);
  return archive_test::Written(s, s.GetBufferSize());
}

TEST(CSerialzieStream, EncodingsTable) {
  struct Case {
    const char* what;
    std::function<void(CSerialzieStream&)> write;
    const char* hex;
  };
  // Multi-byte numbers are little-endian, so 0x1234 gives 34 12. A counted string is prefixed with
  // its length in UTF-8 bytes, not characters: "hé" stores 3. Sanitising comes before counting, so
  // the two bytes of "a\xC3" become 61 EF BF BD with a count of 4.
  const std::vector<Case> cases = {
      {"bool", [](auto& s) { s.WriteInt(true), s.WriteInt(false); }, "01 00"},
      {"byte", [](auto& s) { s.WriteInt(uint8_t{0xAB}); }, "AB"},
      {"short", [](auto& s) { s.WriteInt(int16_t{-2}); }, "FE FF"},
      {"ushort", [](auto& s) { s.WriteInt(uint16_t{0x1234}); }, "34 12"},
      {"int", [](auto& s) { s.WriteInt(int32_t{0x01020304}); }, "04 03 02 01"},
      {"uint", [](auto& s) { s.WriteInt(uint32_t{0xFFFFFFFE}); }, "FE FF FF FF"},
      {"long", [](auto& s) { s.WriteInt(int64_t{-1}); }, "FF FF FF FF FF FF FF FF"},
      {"ulong", [](auto& s) { s.WriteInt(uint64_t{1} << 56); }, "00 00 00 00 00 00 00 01"},
      {"float", [](auto& s) { s.WriteInt(1.0f); }, "00 00 80 3F"},
      {"double", [](auto& s) { s.WriteInt(-2.0); }, "00 00 00 00 00 00 00 C0"},
      {"colour", [](auto& s) { s.WriteInt(engine::Color32(1, 2, 3, 4)); }, "04 01 02 03"},
      {"string", [](auto& s) { s.WriteString("hé"); }, "03 00 00 00 68 C3 A9"},
      {"empty string", [](auto& s) { s.WriteString(""); }, "00 00 00 00"},
      {"invalid utf-8 is sanitised", [](auto& s) { s.WriteString("a\xC3"); },
       "04 00 00 00 61 EF BF BD"},
      {"utf8 w=8", [](auto& s) { s.WriteStringUTF8("ab", 8); }, "61 62 00 00 00 00 00 00"},
      {"utf8 cut", [](auto& s) { s.WriteStringUTF8("hé", 2); }, "68 C3"},
      {"utf32 w=3", [](auto& s) { s.WriteStringUTF32("ab", 3); },
       "61 00 00 00 62 00 00 00 00 00 00 00"},
      {"negative width", [](auto& s) { s.WriteStringUTF8("ab", -1); }, ""},
      {"unprefixed", [](auto& s) { s.PushTextString("ok"); }, "6F 6B"},
      {"raw block",
       [](auto& s) {
         // A raw block carries no count. Its two source bytes are padded with zeros up to the
         // requested four.
         s.WriteArray(Bytes({1, 2}), 4);
       },
       "01 02 00 00"},
      {"null raw block", [](auto& s) { s.WriteArray(nullptr, 2); }, "00 00"},
      {"byte array",
       [](auto& s) {
         s.WriteIntArray(Bytes({9, 8}));
       },
       "02 00 00 00 09 08"},
      {"null int array", [](auto& s) { s.WriteIntArray(Array<int32_t>()); }, "00 00 00 00"},
      {"int array", [](auto& s) { s.WriteIntArray(std::make_shared<std::vector<int32_t>>(1, -1)); },
       "01 00 00 00 FF FF FF FF"},
      {"string array",
       [](auto& s) {
         // Each element is a counted string of its own, so the empty one still takes four bytes: 4
         // + 5 + 4 = 13 in all.
         s.WriteIntArray(
             std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", ""}));
       },
       "02 00 00 00 01 00 00 00 61 00 00 00 00"},
      {"vector array",
       [](auto& s) {
         // The prefix counts elements, not bytes: it is 1 although the vector takes 12 bytes.
         s.WriteIntArray(
             std::make_shared<std::vector<engine::Vector3>>(1, engine::Vector3(1, 0, 0)));
       },
       "01 00 00 00 00 00 80 3F 00 00 00 00 00 00 00 00"},
      {"colour array",
       [](auto& s) {
         // Elements use the same byte order as a single colour, with the last constructor argument
         // first.
         s.WriteIntArray(
             std::make_shared<std::vector<engine::Color32>>(1, engine::Color32(1, 2, 3, 4)));
       },
       "01 00 00 00 04 01 02 03"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.write), Hex(c.hex)) << c.what;
}

TEST(CSerialzieStream, ScalarsRoundTripBitForBit) {
  // The low bits 0x1234 are a NaN payload. They survive only if the value is never converted or
  // normalised on the way.
  const float nan = std::bit_cast<float>(0x7FC01234u);
  CSerialzieStream s(SerializeType::write);
  s.WriteInt(nan);
  s.WriteInt(std::numeric_limits<float>::denorm_min());
  s.WriteInt(-0.0);
  s.WriteInt(engine::Color32(1, 2, 3, 4));
  // The reader takes the writer's buffer, whose capacity is larger than the data, so the size has
  // to be passed along. The reads must then follow the order and types of the writes, because the
  // bytes hold no type marks.
  CSerialzieStream r(SerializeType::read, s.GetBuffer(), s.GetBufferSize());
  float f1 = 0, f2 = 0;
  double d = 1;
  engine::Color32 c;
  r.ReadInt(f1);
  r.ReadInt(f2);
  r.ReadInt(d);
  r.ReadInt(c);
  // NaN compares unequal even to itself, so the bits are compared instead.
  EXPECT_EQ(std::bit_cast<uint32_t>(f1), 0x7FC01234u);
  EXPECT_EQ(f2, std::numeric_limits<float>::denorm_min());
  // -0.0 == 0.0 holds, so an equality check would not notice a lost sign.
  EXPECT_TRUE(std::signbit(d));
  EXPECT_EQ(c, engine::Color32(1, 2, 3, 4));
}

TEST(CSerialzieStream, GrowthFollows4096Granules) {
  CSerialzieStream s(SerializeType::write);
  s.WriteInt(uint8_t{1});
  EXPECT_EQ(s.Capacity(), 4096);
  CSerialzieStream big(SerializeType::write);
  big.WriteArray(nullptr, 5000);
  EXPECT_EQ(big.Capacity(), 8192);
  CSerialzieStream full(SerializeType::write);
  full.WriteArray(nullptr, 4096);
  EXPECT_EQ(full.Capacity(), 4096);
  // One byte more than a full 4096 leads to 12288, three granules, although 4097 rounded up would
  // be 8192. Growing a filled buffer is therefore not the same as rounding up the needed size.
  full.WriteInt(uint8_t{1});
  EXPECT_EQ(full.Capacity(), 12288);
}

TEST(CSerialzieStream, ShortDataLeavesScalarsAndPositionUnchanged) {
  CSerialzieStream r(SerializeType::read, Bytes({1, 2, 3}), 3);
  int32_t v = 42;
  // Four bytes are wanted and three are there, so the read is refused as a whole. Nothing is
  // consumed, and the one-byte read below still gets the first byte.
  r.ReadInt(v);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(r.Position(), 0);
  uint8_t b = 0;
  r.ReadInt(b);
  EXPECT_EQ(b, 1);
  bool flag = false;
  CSerialzieStream any(SerializeType::read, Bytes({7}), 1);
  any.ReadInt(flag);
  EXPECT_TRUE(flag) << "any non-zero byte is true";
}

// Counted strings read the stored bytes when they are valid UTF-8 and replace only what is not,
// also past the first eight bytes and into a target that already holds a longer text.
TEST(CSerialzieStream, CountedStringsDecodeOnlyInvalidBytes) {
  const struct {
    std::string stored, expected;
  } cases[] = {
      {"", ""},
      {"name_123", "name_123"},
      {"caf\xC3\xA9 au lait ok", "caf\xC3\xA9 au lait ok"},
      {"a\xC3", "a\xEF\xBF\xBD"},
      {"abcdefghij\xFFklmnop", "abcdefghij\xEF\xBF\xBDklmnop"},
  };
  for (const auto& c : cases) {
    // The bytes are assembled by hand because WriteString would replace the invalid ones before
    // they were stored. The count is copied in host order, which matches the format on a
    // little-endian machine.
    std::vector<uint8_t> bytes(4);
    const auto n = static_cast<int32_t>(c.stored.size());
    std::memcpy(bytes.data(), &n, 4);
    bytes.insert(bytes.end(), c.stored.begin(), c.stored.end());
    CSerialzieStream r(SerializeType::read, Bytes(bytes), static_cast<int32_t>(bytes.size()));
    std::string target = "a previous, much longer value held by the target string";
    r.ReadString(target);
    EXPECT_EQ(target, c.expected) << c.stored;
    // The position moves by the stored length, not the decoded one: "a\xC3" ends at 6 although the
    // result is four bytes long.
    EXPECT_EQ(r.Position(), 4 + n);
  }
}

TEST(CSerialzieStream, DamagedStringAndArrayCounts) {
  struct Case {
    const char* what;
    const char* hex;
    // 4 means the count was consumed and the text was not. 0 means that too few bytes were left to
    // read even the count.
    int32_t positionAfter;
  };
  // A string whose count is bad reads as "" and the next value starts right after the count.
  for (Case c : {Case{"negative", "FF FF FF FF 07", 4}, Case{"too large", "10 00 00 00 07", 4},
                 Case{"zero", "00 00 00 00 07", 4}, Case{"unreadable count", "01 00", 0}}) {
    auto bytes = Hex(c.hex);
    CSerialzieStream r(SerializeType::read, Bytes(bytes), static_cast<int32_t>(bytes.size()));
    std::string s = "old";
    r.ReadString(s);
    EXPECT_EQ(s, "") << c.what;
    EXPECT_EQ(r.Position(), c.positionAfter) << c.what;
  }
  struct ArrayCase {
    const char* what;
    const char* hex;
    bool null;
  };
  // For fixed-size elements the count is checked against the bytes left: two ints need 8 and only
  // 4 follow. The huge row has count 0x7FFFFFFF, whose size in bytes does not fit 32 bits, so the
  // check must not wrap.
  for (ArrayCase c : {ArrayCase{"zero", "00 00 00 00", true},
                      ArrayCase{"negative", "FB FF FF FF 01 00 00 00", true},
                      ArrayCase{"beyond the data", "02 00 00 00 01 00 00 00", true},
                      ArrayCase{"huge", "FF FF FF 7F 01 00 00 00", true},
                      ArrayCase{"fits", "01 00 00 00 05 00 00 00", false}}) {
    auto bytes = Hex(c.hex);
    CSerialzieStream r(SerializeType::read, Bytes(bytes), static_cast<int32_t>(bytes.size()));
    // The target starts with three elements, so a null result shows that the old array was dropped
    // and not merely left alone.
    Array<int32_t> a = std::make_shared<std::vector<int32_t>>(3);
    r.ReadIntArray(a);
    EXPECT_EQ(a == nullptr, c.null) << c.what;
  }
  // String and vector arrays are bounded by the whole capacity; missing elements stay empty.
  auto bytes = Hex("03 00 00 00 01 00 00 00 61 FF FF FF");
  // Count 3 passes against a capacity of 12. The first string uses the bytes up to offset 9, and
  // the three FF bytes left are too few for another count, so the other two elements read as "".
  CSerialzieStream r(SerializeType::read, Bytes(bytes), static_cast<int32_t>(bytes.size()));
  Array<std::string> strings;
  r.ReadIntArray(strings);
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(*strings, (std::vector<std::string>{"a", "", ""}));
  auto huge = Hex("00 00 00 10");  // 2^28 strings cannot fit 4 bytes
  CSerialzieStream h(SerializeType::read, Bytes(huge), 4);
  h.ReadIntArray(strings);
  EXPECT_EQ(strings, nullptr);
}

TEST(CSerialzieStream, FixedWidthTextsAndRawBlocks) {
  // Three fields lie back to back: "ab" padded to four bytes, two bytes that end inside a
  // character, and one UTF-32 unit. The total is 10.
  auto bytes = Hex("61 62 00 00 68 C3 61 00 00 00");
  CSerialzieStream r(SerializeType::read, Bytes(bytes), 10);
  std::string s;
  r.ReadStringUTF8(s, 4);
  EXPECT_EQ(s, "ab");
  // This is the counterpart of the "utf8 cut" row above: the lone C3 left by a cut at two bytes
  // reads back as U+FFFD.
  r.ReadStringUTF8(s, 2);
  EXPECT_EQ(s, "h\xEF\xBF\xBD");
  r.ReadStringUTF32(s, 1);
  EXPECT_EQ(s, "a");
  EXPECT_EQ(r.Position(), 10);
  r.ReadStringUTF8(s, -1);
  EXPECT_EQ(r.Position(), 10);
  // At four bytes per unit this width exceeds the 32-bit range. The position stops at the largest
  // int32_t instead of wrapping.
  r.ReadStringUTF32(s, std::numeric_limits<int32_t>::max());  // runs past the capacity
  EXPECT_EQ(s, "");
  EXPECT_EQ(r.Position(), std::numeric_limits<int32_t>::max());
  r.ReadStringUTF8(s, std::numeric_limits<int32_t>::max());  // no wrap to a negative position
  EXPECT_EQ(r.Position(), std::numeric_limits<int32_t>::max());
  int32_t v = 5;
  r.ReadInt(v);
  EXPECT_EQ(v, 5);

  CSerialzieStream raw(SerializeType::read, Bytes({1, 2, 3}), 3);
  korvo::ByteArray target;
  // A null target is allocated at the requested size and its tail stays zero, while the position
  // advances only by the three bytes that existed.
  raw.ReadArray(target, 5);
  EXPECT_EQ(*target, (std::vector<uint8_t>{1, 2, 3, 0, 0}));
  EXPECT_EQ(raw.Position(), 3);
  CSerialzieStream raw2(SerializeType::read, Bytes({1, 2, 3}), 3);
  auto small = Bytes({9});
  raw2.ReadArray(small, 3);  // never past the target
  EXPECT_EQ(*small, (std::vector<uint8_t>{1}));
}

TEST(CSerialzieStream, WritingAfterAReadPastTheCapacityStaysInTheBuffer) {
  CSerialzieStream s(SerializeType::write);
  s.WriteInt(int32_t{1});
  std::string t;
  // Reading is allowed on a write-mode stream, and a fixed-width read moves the position by its
  // full width whether or not the data is there. The next write has to bring position and capacity
  // back into line before it stores anything.
  s.ReadStringUTF8(t, 100000);  // carries the position past the capacity
  s.WriteInt(int32_t{2});
  EXPECT_LE(s.Position(), s.Capacity());
  EXPECT_EQ(s.Length(), s.Position());
}

TEST(CSerialzieStream, SeekSetLengthAndFlush) {
  CSerialzieStream r(SerializeType::read, Bytes(std::vector<uint8_t>(10)), 10);
  // Seek returns the resulting position. In read mode that is clamped to 0..Length(), here 0..10.
  EXPECT_EQ(r.Seek(-4, CSerialzieStream::kEnd), 6);
  EXPECT_EQ(r.Seek(20, CSerialzieStream::kBegin), 10);
  EXPECT_EQ(r.Seek(-3, CSerialzieStream::kBegin), 0);
  // The offset is cut to its low 32 bits before clamping, so 2^32 + 2 lands on 2 and not on the
  // end at 10.
  EXPECT_EQ(r.Seek((int64_t{1} << 32) + 2, CSerialzieStream::kBegin), 2) << "32-bit offset";
  r.SetLength(100);
  EXPECT_EQ(r.Length(), 10);
  // A negative length counts as zero, and the position, which stood at 2, is pulled back with it.
  r.SetLength(-1);
  EXPECT_EQ(r.Length(), 0);
  EXPECT_EQ(r.Position(), 0);

  CSerialzieStream w(SerializeType::write);
  w.WriteArray(nullptr, 10);
  // Unlike in read mode, seeking past the end of a writing stream extends its length, here from 10
  // to 100.
  EXPECT_EQ(w.Seek(100, CSerialzieStream::kBegin), 100);
  EXPECT_EQ(w.Length(), 100);
  auto buffer = w.GetBuffer();
  w.Flush();
  EXPECT_EQ(w.GetBufferSize(), 0);
  // Flush resets the size but keeps the same array, so a buffer pointer taken earlier still refers
  // to the stream's storage.
  EXPECT_EQ(w.GetBuffer(), buffer);

  uint8_t out[4] = {};
  CSerialzieStream small(SerializeType::read, Bytes({1, 2, 3}), 3);
  // The second argument is an offset into the target: of its four bytes, two remain after offset
  // 2. The following calls get the single byte left and then 0 at the end.
  EXPECT_EQ(small.Read(out, 2, 10), 2) << "limited by the target";
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(small.Read(out, 0, 10), 1);
  EXPECT_EQ(small.Read(out, 0, 10), 0);
}

TEST(CSerialzieStream, ReadModeWorksInPlaceAndClampsTheDeclaredSize) {
  auto bytes = Bytes({1, 0, 0, 0});
  CSerialzieStream r(SerializeType::read, bytes, 400);  // larger than the array
  EXPECT_EQ(r.Capacity(), 4);
  EXPECT_EQ(r.GetBuffer(), bytes);
  CSerialzieStream w(SerializeType::write, bytes, 4);
  EXPECT_NE(w.GetBuffer(), bytes) << "the writing modes copy";
  // A null array has no bytes whatever size is declared, so the read leaves its target as it was.
  CSerialzieStream none(SerializeType::read, nullptr, 16);
  int32_t v = 3;
  none.ReadInt(v);
  EXPECT_EQ(v, 3);
}

TEST(CSerialzieStream, WritingModesOverAShortOrNullBufferKeepTheDeclaredLength) {
  for (SerializeType mode : {SerializeType::write, SerializeType::append}) {
    // Writing modes honour a declared size beyond the source and fill the rest with zeros, where
    // read mode clamps to the array.
    CSerialzieStream shortBuf(mode, Bytes({1, 2}), 6);
    EXPECT_EQ(shortBuf.Length(), 6);
    EXPECT_EQ(Written(shortBuf, 6), (std::vector<uint8_t>{1, 2, 0, 0, 0, 0}));
    CSerialzieStream none(mode, nullptr, 5);
    EXPECT_EQ(none.Length(), 5);
    EXPECT_EQ(Written(none, 5), std::vector<uint8_t>(5, 0));
    // The initial storage is exactly the declared size. It is not rounded up to a 4096 granule.
    EXPECT_EQ(none.GetBuffer()->size(), 5u);
    // Writing across the declared length grows the stream's own storage.
    none.Seek(3, CSerialzieStream::kBegin);
    // Four bytes from position 3 end at 7, two past the declared length of 5.
    none.WriteInt(int32_t{0x04030201});
    EXPECT_EQ(none.Length(), 7);
    EXPECT_EQ(Written(none, 7), Hex("00 00 00 01 02 03 04"));
  }
  CSerialzieStream negative(SerializeType::write, Bytes({1}), -3);
  EXPECT_EQ(negative.Length(), 0);
}

}  // namespace
