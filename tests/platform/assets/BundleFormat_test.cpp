/*
 * Checks the bundle container and the read streams under it, from well-formed files to damaged
 * ones. BundleWriter produces the valid samples, while headers and indexes it would not write are
 * altered or assembled byte by byte. These bytes fix the layout: a 16-byte header (magic, 32-bit
 * count, 64-bit payload start), then the index, then the payloads, with numbers stored lowest byte
 * first. The stream tests then show that offsets, buffering and unscrambling can be stacked
 * without changing bytes or losing the reason for an error.
 */
#include "platform/assets/BundleFormat.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/BoxKorvoDll.h"
#include "tests/platform/assets/AssetTestSupport.h"

namespace assets {
namespace {

using test::TempDir;

// Serves bytes from memory.
class MemoryStream : public ReadStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  engine::Result<size_t> Read(uint8_t* buffer, size_t count) override {
    // A read near the end is shortened, and at the end it gives 0 rather than an error. The
    // subtraction cannot wrap, because neither Seek nor Read moves pos_ past the size.
    size_t n = std::min(count, bytes_.size() - static_cast<size_t>(pos_));
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool Seek(uint64_t p) override {
    // Seeking to exactly the end is allowed; a refused seek leaves the position as it was.
    if (p > bytes_.size()) return false;
    pos_ = p;
    return true;
  }
  uint64_t Position() const override { return pos_; }
  uint64_t Length() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// The damage test below finds a field by counting from the first location, so that name must keep
// its 12 characters or the sum there must change too.
std::vector<uint8_t> SampleBundle() {
  BundleWriter w;
  w.Add("Assets/a.txt", AssetKind::Text, Bytes("alpha"));
  w.Add("Assets/empty.bytes", AssetKind::Bytes, {});
  w.Add("Assets/b.png", AssetKind::Texture, Bytes("not really a png"));
  return w.Build();
}

TEST(BundleFormatTest, EntriesReadBackByLocation) {
  auto readerResult = BundleReader::Open(std::make_unique<MemoryStream>(SampleBundle()));
  ASSERT_TRUE(readerResult) << readerResult.error();
  auto reader = std::move(readerResult).value();
  ASSERT_EQ(reader->Entries().size(), 3u);
  std::vector<uint8_t> out;
  auto read = reader->ReadEntry(*reader->Find("Assets/b.png"), out);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(out, Bytes("not really a png"));
  EXPECT_EQ(reader->Find("Assets/b.png")->kind, AssetKind::Texture);
  // out still holds the 16 bytes of the previous entry, so this also proves that an empty entry
  // clears it.
  ASSERT_TRUE(reader->ReadEntry(*reader->Find("Assets/empty.bytes"), out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(reader->Find("Assets/missing"), nullptr);
}

TEST(BundleFormatTest, TruncatedOrDamagedBundlesAreRefused) {
  std::vector<uint8_t> good = SampleBundle();
  std::vector<std::vector<uint8_t>> bad;
  // The cuts give an empty file, a partial magic, a header one byte short, an index ending right
  // after the first location (16 + 2 + 12 = 30), and a last payload missing one byte.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{15}, size_t{30}, good.size() - 1})
    bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
  auto badMagic = good;
  badMagic[0] = 'X';
  bad.push_back(badMagic);
  auto hugeCount = good;
  // Byte 7 is the top byte of the count, which turns 3 into 0x7f000003, over two billion entries.
  hugeCount[7] = 0x7f;
  bad.push_back(hugeCount);
  // Setting the top byte of the 64-bit offset moves the payload far beyond the end of the file.
  auto hugeOffset = good;
  // The first entry's payload offset sits after its 2-byte length, 12 location bytes and kind.
  hugeOffset[16 + 2 + 12 + 1 + 7] = 0x40;
  bad.push_back(hugeOffset);
  for (size_t i = 0; i < bad.size(); ++i) {
    auto refused = BundleReader::Open(std::make_unique<MemoryStream>(bad[i]));
    ASSERT_FALSE(refused) << i;
    const std::string& error = refused.error();
    EXPECT_NE(error.find("Invalid bundle"), std::string::npos) << i;
  }
}

// A header whose count or index size the other cannot back is refused before either sizes memory
// (an entry takes 19 to 19 + 65535 bytes); a header at the exact limit reaches the entries.
TEST(BundleFormatTest, HeaderCountAndIndexSizeMustAgree) {
  // The 19 is a 2-byte length, a 1-byte kind and two 8-byte numbers, with an empty location. Three
  // entries need 57 bytes, so 56 fails on size alone, while 57 passes that check and fails later
  // on the empty location.
  struct Case {
    uint32_t count;
    uint64_t indexSize;
    // Null means the bundle must open.
    const char* reason;
  } cases[] = {
      {1u << 20, 19, "an index of 19 bytes cannot hold 1048576 entries"},
      {3, 3 * 19 - 1, "an index of 56 bytes cannot hold 3 entries"},
      {3, 3 * 19, "unsafe location"},  // three entries with empty locations
      {0, 1, "an index of 1 bytes is larger than 0 entries can be"},
      {1, 19 + 65535 + 1, "is larger than 1 entries can be"},
      {0, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = {'K', 'V', 'B', '1'};
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(c.count >> (8 * i)));
    // The header stores where payloads start, not the index size: an index of 19 bytes is written
    // as 35.
    for (int i = 0; i < 8; ++i) file.push_back(static_cast<uint8_t>((16 + c.indexSize) >> (8 * i)));
    // The file becomes exactly as long as the header claims, so a refusal cannot come from
    // truncation.
    file.resize(file.size() + c.indexSize);  // zero lengths, kinds, offsets and sizes
    auto reader = BundleReader::Open(std::make_unique<MemoryStream>(file));
    if (!c.reason) {
      ASSERT_TRUE(reader) << reader.error();
      EXPECT_TRUE(reader.value()->Entries().empty());
      continue;
    }
    ASSERT_FALSE(reader) << c.count;
    EXPECT_NE(reader.error().find(c.reason), std::string::npos) << reader.error();
  }
}

// Locations become catalog keys and raw-file names: each must be a safe relative path naming one
// entry. Overlapping payload ranges are allowed (each entry reads its own range).
TEST(BundleFormatTest, IndexLocationsMustBeSafeAndUnique) {
  struct Case {
    const char* what;
    std::vector<std::string> locations;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"duplicate", {"Assets/a.txt", "Assets/a.txt"}, "duplicate location"},
      {"empty", {""}, "unsafe location"},
      {"parent", {"../x"}, "unsafe location"},
      {"inner parent", {"Assets/../../x"}, "unsafe location"},
      {"absolute", {"/etc/passwd"}, "unsafe location"},
      {"empty segment", {"Assets//a.txt"}, "unsafe location"},
      {"distinct", {"Assets/a.txt", "Assets/b.txt"}, nullptr},
  };
  for (const Case& c : cases) {
    BundleWriter w;
    // The writer has to take unsafe and repeated locations as they are, since the refusal is
    // expected from the reader.
    for (const std::string& l : c.locations) w.Add(l, AssetKind::Text, {'x'});
    auto reader = BundleReader::Open(std::make_unique<MemoryStream>(w.Build()));
    if (c.reason) {
      ASSERT_FALSE(reader) << c.what;
      EXPECT_NE(reader.error().find(c.reason), std::string::npos)
          << c.what << " : " << reader.error();
    } else {
      EXPECT_TRUE(reader) << c.what << " : " << (reader ? "" : reader.error());
    }
  }

  // Two entries sharing payload bytes: index of KVB1, count 2, then entries (0,2) and (1,1).
  std::vector<uint8_t> overlapping = {'K', 'V', 'B', '1', 2, 0, 0, 0};
  auto u64 = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) overlapping.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Each entry takes 2 + 5 + 1 + 16 = 24 bytes, so payloads start at 16 + 48 = 64.
  u64(16 + 2 * (2 + 5 + 1 + 16));
  // Offsets count from the payload start: a.txt covers both bytes "xy" and b.txt only the second.
  for (auto [name, offset, size] : {std::tuple{"a.txt", 0, 2}, std::tuple{"b.txt", 1, 1}}) {
    overlapping.insert(overlapping.end(), {5, 0});
    overlapping.insert(overlapping.end(), name, name + 5);
    overlapping.push_back(static_cast<uint8_t>(AssetKind::Text));
    u64(static_cast<uint64_t>(offset));
    u64(static_cast<uint64_t>(size));
  }
  overlapping.insert(overlapping.end(), {'x', 'y'});
  auto readerResult = BundleReader::Open(std::make_unique<MemoryStream>(overlapping));
  ASSERT_TRUE(readerResult) << readerResult.error();
  auto reader = std::move(readerResult).value();
  std::vector<uint8_t> bytes;
  auto read = reader->ReadEntry(*reader->Find("b.txt"), bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(bytes, std::vector<uint8_t>{'y'});
}

TEST(ReadStreamTest, OffsetAndBufferedStreamsSeeTheSameBytes) {
  TempDir dir;
  std::vector<uint8_t> data(5000);
  // Multiplying by an odd number makes the pattern repeat only after 256 bytes, so a smaller shift
  // shows up as a mismatch.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  test::WriteFile(dir.path() / "f", data);

  auto offset = OffsetReadStream(FileReadStream::Open(dir.path() / "f").value(), 32);
  EXPECT_EQ(offset.Length(), 5000u - 32);
  uint8_t b[4];
  ASSERT_TRUE(offset.Seek(100));
  ASSERT_TRUE(offset.ReadExact(b, 4).ok());
  // Position 0 of the wrapper is byte 32 of the file, so position 100 is byte 132.
  EXPECT_EQ(b[0], data[132]);

  // One byte gives no read-ahead, 7 does not divide 3000 so the first read ends inside a buffer,
  // and 1024 leaves more bytes buffered when the seek comes.
  for (size_t bufferSize : {1u, 7u, 1024u}) {
    BufferedReadStream s(FileReadStream::Open(dir.path() / "f").value(), bufferSize);
    std::vector<uint8_t> out(data.size());
    ASSERT_TRUE(s.ReadExact(out.data(), 3000).ok());
    // Steps back one byte into data already delivered, so stale buffer content or a wrong position
    // would spoil the remaining 2001 bytes.
    ASSERT_TRUE(s.Seek(2999));
    ASSERT_TRUE(s.ReadExact(out.data() + 2999, 2001).ok());
    EXPECT_EQ(out, data) << bufferSize;
    EXPECT_FALSE(s.Seek(5001));
  }
}

// A stream that cannot read says why in its read's result, through every wrapper, up to the bundle
// reader. Reading the process's own memory at address 0 is a real read error (EIO).
TEST(ReadStreamTest, AReadErrorCarriesItsReasonThroughEveryWrapper) {
  // Opening succeeds here; only the read fails, which is the case wanted.
  auto file = FileReadStream::Open("/proc/self/mem");
  ASSERT_TRUE(file) << file.error();
  uint8_t b[16];
  auto failed = file.value()->Read(b, sizeof b);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("read failed : /proc/self/mem ("), std::string::npos)
      << failed.error();
  // A failed read must not move the position.
  EXPECT_EQ(file.value()->Position(), 0u);

  BufferedReadStream buffered(FileReadStream::Open("/proc/self/mem").value(), 1024);
  auto exact = buffered.ReadExact(b, sizeof b);
  ASSERT_FALSE(exact);
  EXPECT_NE(exact.error().find("Read error : read failed : /proc/self/mem"), std::string::npos)
      << exact.error();

  auto bundle = BundleReader::Open(FileReadStream::Open("/proc/self/mem").value());
  ASSERT_FALSE(bundle);
  // Each layer puts its own words in front and keeps the inner text, so the message leads from the
  // bundle down to the file.
  EXPECT_NE(bundle.error().find("Invalid bundle : cannot read header : Read error : read failed"),
            std::string::npos)
      << bundle.error();

  TempDir dir;
  test::WriteFile(dir.path() / "short", std::vector<uint8_t>(8, 1));
  // An offset past the end of an 8-byte file is not reported on construction but by the first
  // read.
  OffsetReadStream beyond(FileReadStream::Open(dir.path() / "short").value(), 32);
  auto none = beyond.Read(b, sizeof b);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "offset lies beyond the end of the file");
}

TEST(ReadStreamTest, ScrambledStreamUnscramblesInAnyChunking) {
  TempDir dir;
  std::vector<uint8_t> plain(12345);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i ^ (i >> 3));
  std::vector<uint8_t> scrambled = plain;
  korvo::BoxKorvoDll::EncryptRes(scrambled);
  test::WriteFile(dir.path() / "s", scrambled);
  test::TestDecryption dec;
  for (size_t bufferSize : {1u, 7u, 1024u}) {
    // The buffer sits above the unscrambling stream, so its size decides the chunks that get
    // unscrambled.
    BufferedReadStream s(dec.LoadFromStream({"b", (dir.path() / "s").string()}), bufferSize);
    std::vector<uint8_t> head(5000), tail(plain.size() - 5000);
    // The tail is read before the head, which works only if unscrambling follows the absolute file
    // position and not the bytes read so far.
    ASSERT_TRUE(s.Seek(5000));
    ASSERT_TRUE(s.ReadExact(tail.data(), tail.size()).ok());
    ASSERT_TRUE(s.Seek(0));
    ASSERT_TRUE(s.ReadExact(head.data(), head.size()).ok());
    head.insert(head.end(), tail.begin(), tail.end());
    EXPECT_EQ(head, plain) << bufferSize;
  }
}

}  // namespace
}  // namespace assets
