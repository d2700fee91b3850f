/*
 * Checks a scrambler that XORs each byte with an entry of a ten-by-ten table, the row being the
 * total length mod 10 and the column the byte's position mod 10. XOR undoes itself, so one
 * operation both scrambles and restores. The parameterised tests run over three tables and hold
 * the array and range forms to the per-byte result; the rest cover reading in chunks and the fixed
 * table contents.
 */
#include "core/BoxKorvoDll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace korvo {

// Gives the tests the per-byte functions of two tables; the third is named directly in the suite
// below. It stands outside the unnamed namespace, since a class elsewhere could not name it as a
// friend otherwise.
struct BoxKorvoDllTestAccess {
  static uint8_t Dll(uint8_t v, int32_t len, int32_t pos) {
    return BoxKorvoDll::_EncryptDll(v, len, pos);
  }
  static uint8_t Net(uint8_t v, int32_t len, int32_t pos) {
    return BoxKorvoDll::_EncryptNet(v, len, pos);
  }
};

namespace {

using Primitive = uint8_t (*)(uint8_t, int32_t, int32_t);
using ArrayForm = std::vector<uint8_t>& (*)(std::vector<uint8_t>&);

// Ties a table to the functions expected to use it, so a function reading another table fails the
// entry comparisons.
struct TableCase {
  const char* name;
  const KorvoTable* table;
  Primitive primitive;
  ArrayForm array;
};

// GoogleTest finds this by argument type and uses it to show the case by name in failure messages,
// not as raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.name;
}

// Repeatable bytes that differ from their neighbours: 7, 138, then 269 cut to 13. As 131 is odd,
// the sequence repeats only after 256 bytes.
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  return data;
}

class ScramblerTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ScramblerTable, PrimitiveUsesRowOfLengthAndColumnOfPosition) {
  const TableCase& c = GetParam();
  // len 1013, pos 25 -> row 3, column 5 (a swapped row/column would pick row 5, column 3).
  EXPECT_EQ(c.primitive(0, 1013, 25), (*c.table)[35]);
  // An input of 0 returns the bare table entry, as in the check above; a non-zero input shows that
  // the entry is combined by XOR.
  EXPECT_EQ(c.primitive(0xA5, 1013, 25), 0xA5 ^ (*c.table)[35]);
  EXPECT_EQ(c.primitive(0, 7, 0), (*c.table)[70]);
  // Only the remainders matter.
  EXPECT_EQ(c.primitive(0x3C, 1013, 25), c.primitive(0x3C, 1013, 10025));
  EXPECT_EQ(c.primitive(0x3C, 1013, 25), c.primitive(0x3C, 3, 5));
}

TEST_P(ScramblerTable, PrimitiveIsItsOwnInverse) {
  const TableCase& c = GetParam();
  for (int v = 0; v < 256; ++v) {
    for (int32_t pos : {0, 9, 25, 10025}) {
      auto b = static_cast<uint8_t>(v);
      EXPECT_EQ(c.primitive(c.primitive(b, 1013, pos), 1013, pos), b);
    }
  }
}

TEST_P(ScramblerTable, NegativeLengthsAndPositionsStayInsideTheTable) {
  const TableCase& c = GetParam();
  // Floored remainder: -1 -> 9, -17 -> 3, INT32_MIN -> 2.
  EXPECT_EQ(c.primitive(0, -1, -1), (*c.table)[99]);
  EXPECT_EQ(c.primitive(0, -17, 4), (*c.table)[34]);
  // The % operator of C++ keeps the sign, so INT32_MIN % 10 is -8; adding 10 gives 2 for both row
  // and column, hence entry 22.
  EXPECT_EQ(c.primitive(0, INT32_MIN, INT32_MIN), (*c.table)[22]);
  EXPECT_EQ(c.primitive(0, INT32_MAX, INT32_MAX), (*c.table)[77]);
}

TEST_P(ScramblerTable, ArrayFormScramblesInPlaceEachByteWithItsIndex) {
  const TableCase& c = GetParam();
  std::vector<uint8_t> data = Sample(1013);
  const std::vector<uint8_t> plain = data;
  // Remembered to show that the vector's buffer is not replaced, so pointers into it stay valid.
  const uint8_t* storage = data.data();
  std::vector<uint8_t>& result = c.array(data);
  EXPECT_EQ(&result, &data);
  EXPECT_EQ(result.data(), storage);
  for (size_t i = 0; i < plain.size(); ++i) {
    // ASSERT stops at the first wrong byte, where EXPECT could report up to 1013 failures.
    ASSERT_EQ(data[i], c.primitive(plain[i], 1013, static_cast<int32_t>(i))) << "byte " << i;
  }
  c.array(data);
  EXPECT_EQ(data, plain);

  std::vector<uint8_t> empty;
  EXPECT_TRUE(c.array(empty).empty());
}

TEST_P(ScramblerTable, FastPathEqualsPerBytePrimitiveForAnyLengthAndOffset) {
  const TableCase& c = GetParam();
  std::vector<size_t> lengths;
  // Taking each short length in turn crosses any point at which the fast path changes its way of
  // working within that range.
  for (size_t n = 0; n <= 400; ++n) lengths.push_back(n);
  for (size_t n : {479u, 480u, 481u, 1000u, 4097u, 65539u}) lengths.push_back(n);
  for (size_t n : lengths) {
    // The total picks the row and is independent of the n bytes handled. 1 << 40 does not fit in
    // 32 bits, so cutting it short would give 0 and row 0 where row 6 is right.
    for (uint64_t total : {uint64_t{n}, uint64_t{n} + 3, uint64_t{1} << 40}) {
      for (uint64_t start :
           {uint64_t{0}, uint64_t{1}, uint64_t{7}, uint64_t{10025}, uint64_t{1} << 35}) {
        std::vector<uint8_t> fast = Sample(n + 3);
        std::vector<uint8_t> slow = fast;
        // Unaligned start inside the buffer.
        BoxKorvoDll::ScrambleRange(*c.table, fast.data() + 3, n, total, start);
        for (size_t i = 0; i < n; ++i) {
          // The reference result, one byte at a time with the remainders taken beforehand. For
          // start 7 and i 5 the position is 12, so column 2.
          slow[i + 3] =
              BoxKorvoDll::ScrambleByte(*c.table, slow[i + 3], static_cast<int64_t>(total % 10),
                                        static_cast<int64_t>((start + i) % 10));
        }
        // Whole buffers are compared, so a write to the three bytes before the range would show as
        // well.
        ASSERT_EQ(fast, slow) << "n " << n << " total " << total << " start " << start;
      }
    }
  }
}

// The casts settle which signature is meant if a name is overloaded. The lambda puts the table's
// name into the test name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllTables, ScramblerTable,
    ::testing::Values(TableCase{"module", &BoxKorvoTables::module, &BoxKorvoDllTestAccess::Dll,
                                static_cast<ArrayForm>(&BoxKorvoDll::EncryptDll)},
                      TableCase{"network", &BoxKorvoTables::network, &BoxKorvoDllTestAccess::Net,
                                static_cast<ArrayForm>(&BoxKorvoDll::EncryptNet)},
                      TableCase{"resources", &BoxKorvoTables::resources, &BoxKorvoDll::_EncryptRes,
                                static_cast<ArrayForm>(&BoxKorvoDll::EncryptRes)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxKorvoDll, ChunkedResourcesReadMatchesWholeFile) {
  std::vector<uint8_t> whole = Sample(1000);
  const std::vector<uint8_t> plain = whole;
  BoxKorvoDll::EncryptRes(whole);

  // Bytes 0-511 and 512-999 separately, with the full length and absolute positions.
  std::vector<uint8_t> chunked = plain;
  BoxKorvoDll::DecryptResChunk(chunked.data(), 512, 1000, 0);
  // The length stays 1000, which is row 0; passing the chunk's own 488 would pick row 8. Position
  // 512 starts the chunk at column 2.
  BoxKorvoDll::DecryptResChunk(chunked.data() + 512, 488, 1000, 512);
  EXPECT_EQ(chunked, whole);

  // Odd chunk sizes, and the bundle stream's reduced length/position (mod 10000) agree too.
  std::vector<uint8_t> odd = whole;
  for (size_t at = 0; at < odd.size();) {
    // Sizes run 1, 2, 4, 8 and so on, so chunks start at many different columns. The size is at
    // least 1, so the loop always moves on.
    size_t n = std::min<size_t>(odd.size() - at, 1 + at % 97);
    BoxKorvoDll::DecryptResChunk(odd.data() + at, n, 1000 + 10000, at + 20000);
    at += n;
  }
  EXPECT_EQ(odd, plain);
}

TEST(BoxKorvoDll, TablesAreFixedDistinctAndChangeEveryByte) {
  EXPECT_NE(BoxKorvoTables::module, BoxKorvoTables::network);
  EXPECT_NE(BoxKorvoTables::module, BoxKorvoTables::resources);
  EXPECT_NE(BoxKorvoTables::network, BoxKorvoTables::resources);
  for (const KorvoTable* t :
       {&BoxKorvoTables::module, &BoxKorvoTables::network, &BoxKorvoTables::resources}) {
    // XOR with 0 would leave a byte as it was.
    for (uint8_t entry : *t) EXPECT_NE(entry, 0);
  }
  // The values are part of the data formats (the package builder and the server use the same
  // ones): a change here must be deliberate.
  auto sum = [](const KorvoTable& t) { return std::accumulate(t.begin(), t.end(), 0); };
  // A sum notices a changed value but not a changed order, so entry 35 of each table is checked
  // too.
  EXPECT_EQ(sum(BoxKorvoTables::module), 7047);
  EXPECT_EQ(sum(BoxKorvoTables::network), 6308);
  EXPECT_EQ(sum(BoxKorvoTables::resources), 6230);
  EXPECT_EQ(BoxKorvoTables::module[35], 85);
  EXPECT_EQ(BoxKorvoTables::network[35], 115);
  EXPECT_EQ(BoxKorvoTables::resources[35], 57);
  EXPECT_STREQ(BoxKorvoDll::dll, "__Internal");
}

}  // namespace
}  // namespace korvo
