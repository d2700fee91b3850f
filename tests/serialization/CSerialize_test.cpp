// The binary archive: direction-dependent values, collections, objects, files.

#include "serialization/CSerialize.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/engine/Console.h"
#include "tests/serialization/ArchiveBytes.h"

namespace {

using archive_test::Bytes;
using archive_test::Hex;
using korvo::Array;
using korvo::CSerialize;
using korvo::ListRef;
using korvo::SerializeType;

// One Serialize serves both directions: ReadWriteValue writes or fills the field depending on the
// archive's mode. The order of the three calls is the byte layout, so changing it changes the
// format that the hand-written entries of the dictionary test follow.
struct Record : korvo::ISerializable {
  int32_t id = 0;
  std::string name;
  Array<int32_t> values;
  void Serialize(CSerialize& ar) override {
    ar.ReadWriteValue(id);
    ar.ReadWriteValue(name);
    ar.ReadWriteValue(values);
  }
};
using RecordPtr = std::shared_ptr<Record>;

// The archive keeps the number of bytes written apart from its buffer, so the copy is cut at
// GetBufferSize and not at the buffer's own end.
std::vector<uint8_t> Written(CSerialize& ar) {
  auto b = ar.GetBuffer();
  return std::vector<uint8_t>(b->begin(), b->begin() + ar.GetBufferSize());
}

// The bytes are copied into a buffer that the archive shares, so a temporary vector may be passed
// in.
CSerialize Reader(const std::vector<uint8_t>& bytes) {
  return CSerialize(SerializeType::read, archive_test::Bytes(bytes),
                    static_cast<int32_t>(bytes.size()));
}

class CSerializeTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own folder, so test processes running
    // side by side do not touch each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("korvo-archive-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator. A file that cannot be opened gives an
    // empty vector, so it looks the same here as an empty file.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  engine::ConsoleCapture console_;
};

TEST_F(CSerializeTest, ObjectsRoundTripThroughOneDescription) {
  RecordPtr out = std::make_shared<Record>();
  out->id = 7;
  out->name = "seven";
  out->values = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1, 2});
  CSerialize w(SerializeType::write);
  w.ReadWriteValue(out);
  RecordPtr empty;
  w.ReadWriteValue(empty);
  EXPECT_NE(empty, nullptr)
      << "a null object is written as a new one, also in the caller's variable";

  CSerialize r = Reader(Written(w));
  RecordPtr in, second;
  r.ReadWriteValue(in);
  // The second object was null when written; it comes back as a real Record with default fields.
  r.ReadWriteValue(second);
  EXPECT_EQ(in->id, 7);
  EXPECT_EQ(in->name, "seven");
  EXPECT_EQ(*in->values, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(second->values, nullptr) << "an empty array reads back as null";
}

TEST_F(CSerializeTest, CompoundValuesOnShortData) {
  // Two floats only: the rectangle takes 0 for the missing edges, the vector keeps its own.
  auto bytes = Hex("00 00 80 3F 00 00 00 40");
  // The bytes are the little-endian floats 1.0 and 2.0, which the rectangle takes as xMin and
  // yMin. The starting values 5 and 9 make it visible which fields were overwritten and which were
  // left alone.
  CSerialize r = Reader(bytes);
  engine::Rect rect(5, 5, 5, 5);
  r.ReadWriteValue(rect);
  EXPECT_EQ(rect.xMin(), 1);
  EXPECT_EQ(rect.yMin(), 2);
  EXPECT_EQ(rect.xMax(), 0);
  EXPECT_EQ(rect.yMax(), 0);
  CSerialize r2 = Reader(bytes);
  engine::Vector3 v(9, 9, 9);
  r2.ReadWriteValue(v);
  EXPECT_EQ(v, engine::Vector3(1, 2, 9));

  CSerialize w(SerializeType::write);
  korvo::Bounds box;
  box.SetMinMax({-1, -2, -3}, {1, 2, 3});
  engine::Rect edges(1, 2, 3, 4);
  w.ReadWriteValue(box);
  w.ReadWriteValue(edges);
  CSerialize back = Reader(Written(w));
  korvo::Bounds box2;
  engine::Rect edges2;
  back.ReadWriteValue(box2);
  back.ReadWriteValue(edges2);
  EXPECT_EQ(box2, box);
  EXPECT_EQ(edges2, edges);
}

TEST_F(CSerializeTest, ReadsWithDefaults) {
  CSerialize r = Reader(Hex("01 02"));
  // Four bytes are needed and two are left, so the default comes back and nothing is consumed.
  // That is why ReadByte still finds the 01 after three failed reads.
  EXPECT_EQ(r.ReadInt32(7), 7);
  EXPECT_EQ(r.ReadString(std::string("def")), "def");
  EXPECT_EQ(r.ReadString(std::nullopt), std::nullopt);
  EXPECT_EQ(r.ReadByte(0), 1);
  CSerialize zero = Reader(Hex("00 00 00 00"));
  // A length of 0 is a valid empty string, not a missing one, so the default is not used.
  EXPECT_EQ(zero.ReadString(std::string("def")), "");
  // FF FF FF FF is a length of -1. It is rejected, but its four bytes count as read, which leaves
  // 2A, or 42, for the next value.
  CSerialize bad = Reader(Hex("FF FF FF FF 2A 00 00 00"));
  EXPECT_EQ(bad.ReadString(std::string("def")), "def");
  EXPECT_EQ(bad.ReadInt32(0), 42) << "the next value starts right after a rejected count";
}

TEST_F(CSerializeTest, CollectionCountsOutOfRangeActAsZero) {
  // -5, 2,000,000, 1,048,577 and 0: each reads as an empty collection (null for an object
  // array) and the next value starts right after the count.
  for (const char* count : {"FB FF FF FF", "80 84 1E 00", "01 00 10 00", "00 00 00 00"}) {
    auto bytes = Hex(std::string(count) + " 2A 00 00 00");
    CSerialize r = Reader(bytes);
    Array<int32_t> countOnly;
    r.SerializeArray(countOnly);
    ASSERT_NE(countOnly, nullptr) << count;
    EXPECT_TRUE(countOnly->empty());
    EXPECT_EQ(r.ReadInt32(0), 42) << count;

    CSerialize r2 = Reader(bytes);
    // The array and the list further down start with elements in them, so the checks prove that a
    // rejected count clears old content instead of leaving it in place.
    Array<RecordPtr> objects = std::make_shared<std::vector<RecordPtr>>(1);
    r2.SerializeObjectArray(objects);
    EXPECT_EQ(objects, nullptr) << count;
    ListRef<int32_t> ints = std::make_shared<korvo::List<int32_t>>(3);
    CSerialize r3 = Reader(bytes);
    r3.SerializeBaseArray(ints);
    EXPECT_TRUE(ints->empty()) << count;
  }
  // 1,048,576 itself is accepted, also with no bytes behind it.
  CSerialize r = Reader(Hex("00 00 10 00"));
  ListRef<int32_t> zeros;
  r.SerializeBaseArray(zeros);
  // The limit is inclusive: 00 00 10 00 is 0x100000, or 1,048,576. Elements without data behind
  // them become 0.
  ASSERT_EQ(zeros->size(), 1048576u);
  EXPECT_EQ(std::count(zeros->begin(), zeros->end(), 0), 1048576);
  ListRef<std::string> strings;
  // Count 2, then length 1 with the letter a, then two stray bytes. They are too few for the
  // second string's four-byte length.
  CSerialize fits = Reader(Hex("02 00 00 00 01 00 00 00 61 00 00"));
  fits.SerializeBaseArray(strings);
  EXPECT_EQ(*strings, (std::vector<std::string>{"a", ""}))
      << "an element that cannot be read is \"\"";
}

// Reads nothing before version 1, as records added in a later data version do.
struct Extension : korvo::ISerializable {
  // The -1 marks a level that was never read, since version 0 leaves the field alone.
  int32_t level = -1;
  void Serialize(CSerialize& ar) override {
    if (ar.GetVersion() >= 1) ar.ReadWriteValue(level);
  }
};

TEST_F(CSerializeTest, ElementsThatTakeNoBytesKeepTheirCount) {
  // Three version-0 objects are the count alone: 4 bytes that hold 3 elements.
  CSerialize w(SerializeType::write);
  // Three null pointers: each is written as a fresh object, which at version 0 adds no bytes.
  Array<std::shared_ptr<Extension>> written =
      std::make_shared<std::vector<std::shared_ptr<Extension>>>(3);
  w.SerializeObjectArray(written);
  w.Write(int32_t{42});
  EXPECT_EQ(Written(w), Hex("03 00 00 00 2A 00 00 00"));

  CSerialize r = Reader(Hex("03 00 00 00"));
  Array<std::shared_ptr<Extension>> objects;
  r.SerializeObjectArray(objects);
  ASSERT_NE(objects, nullptr);
  ASSERT_EQ(objects->size(), 3u);
  // The elements must be real objects and not null, though no byte was read for any of them.
  for (auto& e : *objects) EXPECT_EQ(e->level, -1);

  // Every reader honours a count the remaining bytes cannot cover (none of these elements can
  // read anything from the 2 bytes left), and those bytes are read next.
  struct Case {
    const char* what;
    std::function<size_t(CSerialize&)> read;
  };
  // One entry for each way to read a collection. They must agree, because a reader that checked
  // the count against the remaining bytes would lose elements that take no space.
  const std::vector<Case> cases = {
      {"count only",
       [](CSerialize& a) {
         Array<int32_t> v;
         a.SerializeArray(v);
         return v->size();
       }},
      {"array through a function",
       [](CSerialize& a) {
         Array<std::shared_ptr<Extension>> v;
         a.SerializeArray(
             v, [](CSerialize& ar, std::shared_ptr<Extension>& e) { ar.ReadWriteValue(e); });
         return v->size();
       }},
      {"list through a function",
       [](CSerialize& a) {
         ListRef<std::shared_ptr<Extension>> v;
         a.SerializeArray(
             v, [](CSerialize& ar, std::shared_ptr<Extension>& e) { ar.ReadWriteValue(e); });
         return v->size();
       }},
      {"struct list",
       [](CSerialize& a) {
         ListRef<std::shared_ptr<Extension>> v;
         a.SerializeStructArray(v);
         return v->size();
       }},
      {"strings",
       [](CSerialize& a) {
         ListRef<std::string> v;
         a.SerializeBaseArray(v);
         return v->size();
       }},
  };
  for (const Case& c : cases) {
    // Count 5, then just two bytes. A string length needs four and an Extension reads nothing, so
    // the 2A 00 is still there for ReadInt16.
    CSerialize one = Reader(Hex("05 00 00 00 2A 00"));
    EXPECT_EQ(c.read(one), 5u) << c.what;
    EXPECT_EQ(one.ReadInt16(0), 42) << c.what;
  }
}

TEST_F(CSerializeTest, WritingMoreThanTheReaderAcceptsIsRefused) {
  CSerialize w(SerializeType::write);
  // One element more than the largest count a reader takes.
  Array<uint8_t> big = std::make_shared<std::vector<uint8_t>>(1048577);
  w.SerializeArray(big, [](CSerialize& ar, uint8_t& b) { ar.ReadWriteValue(b); });
  w.Write(int32_t{5});
  EXPECT_TRUE(console_.Contains("exceeds the limit"));
  // The refused collection is written as a count of 0, not left out. Without that count the reader
  // would take the 5 for the size of the collection.
  CSerialize r = Reader(Written(w));
  Array<uint8_t> back;
  r.SerializeArray(back, [](CSerialize& ar, uint8_t& b) { ar.ReadWriteValue(b); });
  EXPECT_TRUE(back->empty());
  EXPECT_EQ(r.ReadInt32(0), 5) << "what follows the refused collection still reads";
}

TEST_F(CSerializeTest, ListsAndStructArrays) {
  ListRef<RecordPtr> list = std::make_shared<korvo::List<RecordPtr>>();
  list->push_back(std::make_shared<Record>());
  list->back()->id = 3;
  list->push_back(nullptr);  // written as a fresh empty object, not dereferenced
  CSerialize w(SerializeType::write);
  w.SerializeStructArray(list);
  // Both names share one list, so the same two records are written twice, once by each method, and
  // must be read back in that order.
  ListRef<RecordPtr> viaFunc = list;
  w.SerializeArray(viaFunc, [](CSerialize& ar, RecordPtr& e) { ar.ReadWriteValue(e); });
  EXPECT_EQ((*list)[1], nullptr) << "the list form works on copies";

  CSerialize r = Reader(Written(w));
  ListRef<RecordPtr> back, backFunc;
  r.SerializeStructArray(back);
  r.SerializeArray(backFunc, [](CSerialize& ar, RecordPtr& e) {
    ar.ReadWriteValue(e);
    // The null record was written with id 0, so this condition hits just that one. An element the
    // function sets to null is removed from the list, which leaves one of two.
    if (e->id == 0) e = nullptr;  // a reader that drops elements
  });
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0]->id, 3);
  EXPECT_EQ((*back)[1]->id, 0);
  ASSERT_EQ(backFunc->size(), 1u);
  EXPECT_EQ((*backFunc)[0]->id, 3);
}

TEST_F(CSerializeTest, DictionaryKeepsInsertionOrderAndLastValue) {
  using Dict = korvo::OrderedDictionary<std::optional<std::string>, RecordPtr>;
  // The same function reads and writes an entry. When loading, the key arrives as an empty
  // optional and needs a string before it can be dereferenced.
  auto entry = [](CSerialize& ar, std::optional<std::string>& key, RecordPtr& value) {
    if (ar.IsLoading()) key.emplace();
    ar.ReadWriteValue(*key);
    ar.ReadWriteValue(value);
    if (value->id < 0) value = nullptr;  // a value that reads back null is dropped
  };
  CSerialize w(SerializeType::write);
  // The stream is put together by hand because a dictionary could not hold the key a twice. Each
  // entry is the key followed by a Record's fields in their order: id, empty name, and a count of
  // 0 for the values.
  w.Write(int32_t{4});
  for (auto [k, id] :
       {std::pair{"a", 1}, std::pair{"b", 2}, std::pair{"z", -1}, std::pair{"a", 3}}) {
    w.Write(k);
    w.Write(id);
    w.Write(std::string());
    w.Write(int32_t{0});
  }
  CSerialize r = Reader(Written(w));
  std::shared_ptr<Dict> d;
  r.SerializeDictionary(d, entry);
  // Four entries shrink to two: z has id -1 and is dropped, and the second a replaces the value of
  // the first. The key a keeps its place at the front but now holds id 3.
  ASSERT_EQ(d->Count(), 2u);
  auto it = d->begin();
  EXPECT_EQ(it->first, "a");
  EXPECT_EQ(it->second->id, 3);
  ++it;
  EXPECT_EQ(it->first, "b");

  CSerialize again(SerializeType::write);
  again.SerializeDictionary(d, entry);
  CSerialize r2 = Reader(Written(again));
  // Writing the dictionary again gives the reduced count and the same key order.
  EXPECT_EQ(r2.ReadInt32(-1), 2);
  EXPECT_EQ(r2.ReadString(std::nullopt), "a");
}

TEST_F(CSerializeTest, WriteModeFileFlushes) {
  std::string file = Path("data.bin");
  // Earlier content makes it visible that write mode replaces the file, while later flushes of the
  // same archive add to it.
  std::ofstream(file) << "old content";
  {
    CSerialize w(SerializeType::write, file);
    EXPECT_TRUE(w.Flush());
    EXPECT_TRUE(FileBytes("data.bin").empty()) << "the first flush replaces the file";
    // Each byte has its own value, so the file shows the order: the lowest byte, 01, comes first.
    w.Write(int64_t{0x0807060504030201});
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(FileBytes("data.bin").size(), 8u);
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(FileBytes("data.bin").size(), 8u) << "nothing new: the file stays";
    w.Write(int32_t{9});
  }  // destruction appends the rest
  EXPECT_EQ(FileBytes("data.bin"), Hex("01 02 03 04 05 06 07 08 09 00 00 00"));

  CSerialize r(SerializeType::read, file);
  EXPECT_EQ(r.ReadInt32(0), 0x04030201);
  // A missing file is not an error when reading: the archive is simply empty and each read gives
  // its default.
  CSerialize missing(SerializeType::read, Path("none.bin"));
  EXPECT_EQ(missing.ReadInt32(-1), -1);
  CSerialize folder(SerializeType::read, dir_.string());  // a folder is not a file: empty data
  EXPECT_EQ(folder.ReadInt32(-1), -1);
}

TEST_F(CSerializeTest, AppendModeCreatesAndAppends) {
  std::string file = Path("log.bin");
  {
    CSerialize a(SerializeType::append, file);
    EXPECT_TRUE(a.Flush());
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written: the file is not touched";
    a.Write(uint8_t{1});
    EXPECT_TRUE(a.Flush());
  }
  {
    // A second archive on the same file must add after the first one's byte. There is no Flush
    // here, so the byte reaches the file when the archive is destroyed.
    CSerialize a(SerializeType::append, file);
    a.Write(uint8_t{2});
  }
  EXPECT_EQ(FileBytes("log.bin"), Hex("01 02"));
}

TEST_F(CSerializeTest, FailedFlushIsReportedAndKeepsItsBytesForARetry) {
  std::filesystem::path sub = dir_ / "sub";
  std::string file = (sub / "data.bin").string();
  CSerialize w(SerializeType::write, file);
  w.Write(int32_t{1});
  EXPECT_FALSE(w.Flush()) << "the folder does not exist yet";
  EXPECT_TRUE(console_.Contains("CSerialize.Flush failed"));
  EXPECT_FALSE(w.Close()) << "a failed close keeps the archive a writer";
  // The four bytes survive both the failed Flush and the failed Close, so nothing has to be
  // written again by the caller.
  EXPECT_EQ(w.GetBufferSize(), 4);
  std::filesystem::create_directories(sub);
  w.Write(int32_t{2});
  EXPECT_TRUE(w.Flush());
  // The retry writes the kept bytes ahead of the newer ones, so the order of the writes is
  // preserved.
  EXPECT_EQ(FileBytes("sub/data.bin"), Hex("01 00 00 00 02 00 00 00"));
  w.Write(int32_t{3});
  EXPECT_TRUE(w.Close());
  // A successful Close turns the writer into a reader, whereas the failed one above left it
  // writable.
  EXPECT_TRUE(w.IsLoading());
  EXPECT_EQ(FileBytes("sub/data.bin").size(), 12u);
}

TEST_F(CSerializeTest, UnreadableFileFailsTheConstruction) {
  std::string file = Path("secret.bin");
  std::ofstream(file) << "x";
  ::chmod(file.c_str(), 0);
  if (::geteuid() == 0) file = "/proc/self/mem";  // root opens everything; this one fails to read
  // A file that exists but cannot be read throws, unlike a missing file or a folder, which both
  // act as empty data.
  EXPECT_THROW(CSerialize(SerializeType::read, file), std::runtime_error);
}

TEST_F(CSerializeTest, SharedArchivesAreReusedAndGuardedAgainstNestedUse) {
#ifndef NDEBUG
  // The skip leaves the test body at once, so in debug builds none of the nested use below is run.
  GTEST_SKIP() << "debug builds assert on nested use";
#endif
  // Holding the buffer here keeps it alive to the end, so the later comparison cannot match a new
  // buffer that happens to get the same address.
  korvo::ByteArray firstBuffer;
  {
    auto w = CSerialize::WriteStream();
    w->Write(int32_t{5});
    firstBuffer = w->GetBuffer();
    {
      auto nested = CSerialize::WriteStream();  // while the first is out: a private archive
      EXPECT_NE(&*nested, &*w);
      nested->Write(int32_t{6});
    }
    EXPECT_EQ(w->GetBufferSize(), 4) << "the nested user did not write into the first one";
  }
  EXPECT_TRUE(console_.Contains("still in use"));
  // The first user's scope has ended, so the shared archive is free again. It must come back
  // empty, without the earlier 5, but with its old buffer.
  auto again = CSerialize::WriteStream();
  EXPECT_EQ(again->GetBufferSize(), 0);
  EXPECT_EQ(again->GetBuffer(), firstBuffer) << "the buffer is reused";
  auto bytes = Bytes({3, 0, 0, 0});
  auto r = CSerialize::ReadStream(bytes, 4);
  EXPECT_EQ(r->ReadInt32(0), 3);
}

}  // namespace
