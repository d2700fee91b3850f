// The line-per-field text stream and archive: exact lines, the tokenizer's rules, culture-
// invariant numbers and round trips.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/engine/Console.h"
#include "serialization/CSerialzieTextStream.h"
#include "serialization/SerializeText.h"
#include "tests/support/EngineFixture.h"

namespace {

using korvo::Array;
using korvo::CSerialzieTextStream;
using korvo::SerializeText;
using korvo::SerializeType;

korvo::ByteArray Text(std::string_view s) {
  return std::make_shared<std::vector<uint8_t>>(s.begin(), s.end());
}

CSerialzieTextStream ReaderOf(std::string_view s) {
  return CSerialzieTextStream(SerializeType::read, Text(s), static_cast<int32_t>(s.size()));
}

// The length is passed explicitly because the size comes from the stream and not from a
// terminating zero.
std::string Written(const CSerialzieTextStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Data()),
                     static_cast<size_t>(s.GetBufferSize()));
}

TEST(CSerialzieTextStream, WritesOneLinePerField) {
  CSerialzieTextStream w(SerializeType::write);
  w.WriteValue("ok", true);
  w.WriteValue("n", int32_t{-7});
  // Commas and semicolons separate values, so those inside a string are escaped to keep it one
  // value on reading.
  w.WriteValue("s", "a,b;c");
  w.WriteValue("count", int32_t{12});
  w.WriteValue("p", engine::Vector3(1, 2.5f, -3));
  w.WriteValue("q", engine::Quaternion(0, 0, 0, 1));
  korvo::Bounds box;
  // Bounds are written as the minimum corner, a semicolon and the maximum corner.
  box.SetMinMax({-1, 0, 0}, {1, 2, 0.5f});
  w.WriteValue("b", box);
  // The rectangle is written as two corners, not as position and size: x 1 + width 3 = 4 and y 2 +
  // height 4 = 6.
  w.WriteValue("r", engine::Rect(1, 2, 3, 4));
  w.WriteValue("f", 1e-5f);
  w.WriteValue("big", 1e8f);
  w.WriteValue("d", 0.1);
  w.WriteValue("dbig", 1e15);
  // A colon ends the field name, so one inside the name is replaced by an underscore.
  w.WriteValue("name:with", int32_t{1});
  w.WriteValue("为", int32_t{2});
  w.WriteArray("v", std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1, 2, 3}));
  // A null array still writes its header line. Dropping the line would shift every later field for
  // a reader that goes by position.
  w.WriteArray("e", Array<int32_t>());
  EXPECT_EQ(Written(w),
            "ok:True\r\nn:-7\r\ns:a\\,b\\;c\r\ncount:12\r\np:1,2.5,-3\r\nq:0,0,0,1;\r\n"
            "b:-1,0,0;1,2,0.5\r\nr:1,2,4,6\r\nf:1E-05\r\nbig:1E+08\r\nd:0.1\r\ndbig:1E+15\r\n"
            "name_with:1\r\n为:2\r\nv:1,2,3\r\ne:\r\n");
}

TEST(CSerialzieTextStream, ReadsBackByPosition) {
  CSerialzieTextStream r =
      ReaderOf("ok:True\r\nn:-7\r\ns:a\\,b\\;c\r\nq:1,2,3,4;\r\ni:5\r\nempty:\r\nnext:3\r\n");
  bool ok = false;
  // The variable empty starts at 9, so the 0 checked below must come from the reader and not from
  // initialisation.
  int32_t n = 0, i = 0, empty = 9, next = 0;
  std::string s;
  engine::Quaternion q;
  // Names play no part in reading, hence the empty ones. Only the order of the calls and their
  // target types matter.
  r.ReadValue("", ok);
  r.ReadValue("", n);
  r.ReadValue("", s);
  r.ReadValue("", q);
  r.ReadValue("", i);
  r.ReadValue("", empty);
  r.ReadValue("", next);
  EXPECT_TRUE(ok);
  EXPECT_EQ(n, -7);
  EXPECT_EQ(s, "a,b;c");
  EXPECT_EQ(q, engine::Quaternion(1, 2, 3, 4));
  EXPECT_EQ(i, 5) << "the quaternion's \";\" line end does not disturb the next field";
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(next, 3);
  // This differs from CSerialzieStream, which leaves a scalar untouched when data runs out: here n
  // goes from -7 to 0.
  r.ReadValue("", n);  // past the data: every target is assigned
  r.ReadValue("", s);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s, "");
}

TEST(CSerialzieTextStream, TokenizerRules) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> values;  // consecutive readString results after one header
  };
  // A comment is removed together with its line break, so "5 // note" joins the following line
  // into "5 b:6". That search happens once per value, which is why a second // stays in the text.
  // Trailing spaces are trimmed even when the last one is escaped.
  const std::vector<Case> cases = {
      {"tabs anywhere, leading and trailing spaces", "a:\t  x\ty z  \\ \r\n", {"xy z"}},
      {"empty values between separators are skipped", "a:1,,2\r\n", {"1", "2"}},
      {"a comment continues the value on the next line", "a:5 // note\r\nb:6\r\n", {"5 b:6"}},
      {"only one comment is looked for", "a:x//c\r\n// d\r\n", {"x// d"}},
      {"escapes take any byte", "a:\\\\\\,\\\r\r\n", {"\\,\r"}},
      {"a trailing backslash ends the data", "a:x\\", {"x"}},
      {"data ending in CR", "a:7\r", {"7"}},
  };
  for (const Case& c : cases) {
    CSerialzieTextStream r = ReaderOf(c.text);
    // The header has to be consumed first, otherwise the field name would be taken for part of the
    // value.
    r.readHeadstring();
    for (const std::string& expected : c.values) EXPECT_EQ(r.readString(), expected) << c.what;
    // The last value must also consume its line ending, or the next header would start in the
    // wrong place.
    EXPECT_EQ(r.Position(), static_cast<int32_t>(std::strlen(c.text))) << c.what;
  }
  CSerialzieTextStream r = ReaderOf("a:1,2\\,3;4 // x,y\r\nz\r\n");
  r.readHeadstring();
  // The escaped comma belongs to its value and the other sits in a comment, so neither raises the
  // count above 2.
  EXPECT_EQ(r.countValue(), 2);
}

TEST(CSerialzieTextStream, ShortAndLongLines) {
  // A vector whose line holds two values takes 0 for z and leaves the next line alone.
  CSerialzieTextStream r = ReaderOf("p:1,2\r\nq:5\r\nv:1,2,3\r\nw:4\r\nh:\r\nx:8\r\n");
  // Starting from nines shows that the missing z is really set to 0 and not skipped.
  engine::Vector3 p(9, 9, 9);
  int32_t q = 0, v = 0, w = 0, h = 1, x = 0;
  r.ReadValue("", p);
  r.ReadValue("", q);
  EXPECT_EQ(p, engine::Vector3(1, 2, 0));
  EXPECT_EQ(q, 5);
  r.ReadValue("", v);  // a line with more values: the rest is absorbed by the next header
  r.ReadValue("", w);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(w, 4);
  // An empty line gives 0 and must not borrow the 8 from the line below.
  r.ReadValue("", h);
  r.ReadValue("", x);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(x, 8);

  CSerialzieTextStream arrays = ReaderOf("v:1,2,3\r\ns:a,,b\r\nn:\r\n");
  Array<int32_t> ints, none;
  Array<std::string> strings;
  arrays.ReadArray("", ints);
  // An array on one line has no stored count, so its length follows from the values found. Empty
  // elements vanish: "a,,b" yields two strings.
  arrays.ReadArray("", strings);
  arrays.ReadArray("", none);
  EXPECT_EQ(*ints, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(*strings, (std::vector<std::string>{"a", "b"}));
  // A line without values reads as an empty array, not null. As a null array is written the same
  // way, the difference is lost in a round trip.
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->empty());
}

TEST(CSerialzieTextStream, ParsesValuesCultureInvariant) {
  struct Case {
    const char* text;
    float f;
    int32_t i;
    bool b;
  };
  // Floats drop commas as group separators, so "2,5" is 25. Integers accept neither commas,
  // fractions nor exponents, and give 0 for these as well as for values beyond 32 bits. A bool is
  // true for "true" in upper case too, or for a non-zero integer, so "2.5" is false.
  const std::vector<Case> cases = {
      {"2.5", 2.5f, 0, false},
      {"-3", -3, -3, true},
      {" +4 ", 4, 4, true},
      {"1,000.5", 1000.5f, 0, false},
      {"1e3", 1000, 0, false},
      {"2,5", 25, 0, false},
      {"TRUE", 0, 0, true},
      {"False", 0, 0, false},
      {"", 0, 0, false},
      {"x", 0, 0, false},
      {"99999999999", 1e11f, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSerialzieTextStream::ParseSingle(c.text), c.f) << c.text;
    EXPECT_EQ(CSerialzieTextStream::ParseInt32(c.text), c.i) << c.text;
    EXPECT_EQ(CSerialzieTextStream::ParseBool(c.text), c.b) << c.text;
  }
  // Narrow types keep the low bits instead of clamping: 300 - 256 = 44, and -32769 + 65536 =
  // 32767.
  CSerialzieTextStream r = ReaderOf("b:300\r\ns:-32769\r\n");
  uint8_t byte = 0;
  int16_t shortValue = 0;
  r.ReadValue("", byte);
  r.ReadValue("", shortValue);
  EXPECT_EQ(byte, 44) << "the low 8 bits";
  EXPECT_EQ(shortValue, 32767);
}

TEST(CSerialzieTextStream, RoundTripsSpecialNumbersAndAwkwardStrings) {
  // The finite decimal literals have at most seven significant digits, and those of the doubles at
  // most fifteen. Some values need nine and seventeen digits to be restored exactly, so these
  // lists do not show that every number survives.
  const float floats[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::denorm_min(),
                          1.401298e-44f,
                          -1.234567e-38f,
                          3.402823e38f,
                          0.1f};
  const double doubles[] = {std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::infinity(), 4.94065645841247e-324,
                            123456789012345.0, 0.000123456789012345};
  // The tokenizer would drop a bare tab, trim a leading space and treat // as a comment, so each
  // string comes back only if the writer escapes what it contains. The long one places its special
  // characters after 5000 plain ones.
  const std::string strings[] = {"tab\tand\r\nbreaks",
                                 std::string(5000, 'x') + "\t//;\\," + std::string(3000, 'y'),
                                 " leading space",
                                 "a // comment-like",
                                 "slash//slash",
                                 "\\",
                                 "é中文",
                                 "///"};
  CSerialzieTextStream w(SerializeType::write);
  for (float f : floats) w.WriteValue("f", f);
  for (double d : doubles) w.WriteValue("d", d);
  for (const std::string& s : strings) w.WriteValue("s", s);
  // This field guards the strings before it: if one of them consumed too much or too little, 77
  // would not be found here.
  w.WriteValue("after", int32_t{77});
  CSerialzieTextStream r(SerializeType::read, w.GetBuffer(), w.GetBufferSize());
  for (float f : floats) {
    float back = 0;
    r.ReadValue("", back);
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_EQ(back, f);
    }
  }
  for (double d : doubles) {
    double back = 0;
    r.ReadValue("", back);
    if (std::isnan(d)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_EQ(back, d);
    }
  }
  for (const std::string& s : strings) {
    std::string back;
    r.ReadValue("", back);
    EXPECT_EQ(back, s);
  }
  int32_t after = 0;
  r.ReadValue("", after);
  EXPECT_EQ(after, 77);
}

class SerializeTextTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // Process id and test name together keep the folders apart when several tests run at the same
    // time.
    dir_ = std::filesystem::temp_directory_path() /
           ("korvo-text-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string FileText(const std::string& name) {
    // Binary mode keeps the \r\n pairs as stored on every platform. A file that cannot be opened
    // yields an empty string.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::filesystem::path dir_;
  engine::ConsoleCapture console_;
};

TEST_F(SerializeTextTest, FileRoundTripReadsByPositionWhateverTheNames) {
  std::string file = (dir_ / "t.txt").string();
  {
    // The inner block ends the writer's lifetime before the reader opens the same file.
    SerializeText w(SerializeType::write, file);
    int32_t a = 3, b = 4;
    w.ReadWriteValue("a", a);
    w.ReadWriteValue("b", b);
    EXPECT_TRUE(w.Flush());
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(FileText("t.txt"), "a:3\r\nb:4\r\n") << "a flush with nothing new leaves the file";
  }
  SerializeText r(SerializeType::read, file);
  int32_t x = 0, y = 0;
  r.ReadWriteValue("x", x);
  r.ReadWriteValue("y", y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
}

TEST_F(SerializeTextTest, FailedFlushIsReportedAndRetried) {
  // The parent folder does not exist yet, which is what makes the first flush fail.
  std::string file = (dir_ / "later" / "t.txt").string();
  SerializeText w(SerializeType::write, file);
  w.Write("n", int32_t{1});
  EXPECT_FALSE(w.Flush());
  EXPECT_TRUE(console_.Contains("SerializeText.Flush failed"));
  std::filesystem::create_directories(dir_ / "later");
  // Close writes the text still pending from the failed flush, so a failure must not discard it or
  // mark it as written.
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(FileText("later/t.txt"), "n:1\r\n");
}

TEST_F(SerializeTextTest, CollectionsAndCounts) {
  SerializeText w(SerializeType::write);
  // A list is stored as a count line followed by one line per element. The count is what lets the
  // empty string survive, unlike in a one-line array.
  auto list = std::make_shared<korvo::List<std::string>>(korvo::List<std::string>{"x", "", "y"});
  w.SerializeArray("list", list, "item");
  auto buf = w.GetBuffer();
  EXPECT_EQ(std::string(buf->begin(), buf->begin() + w.GetBufferSize()),
            "list:3\r\nitem:x\r\nitem:\r\nitem:y\r\n");

  SerializeText r(SerializeType::read, w.GetBuffer(), w.GetBufferSize());
  korvo::ListRef<std::string> back;
  r.SerializeArray("", back, "");
  EXPECT_EQ(*back, (std::vector<std::string>{"x", "", "y"})) << "empty strings are kept";

  const std::string text =
      "n:0\r\nn:0\r\nlist:-1\r\nnext:5\r\nd:3\r\nk:a\r\nk:b\r\nk:a\r\nm:999\r\n";
  SerializeText counts(SerializeType::read, Text(text), static_cast<int32_t>(text.size()));
  // The two overloads differ on a count of 0: the plain one sets the target to null, while the one
  // with a callback creates an empty array. countOnly starts non-null so that the change is
  // visible.
  Array<int32_t> countOnly = std::make_shared<std::vector<int32_t>>(), viaFunc;
  counts.SerializeArray("n", countOnly);
  counts.SerializeArray("n", viaFunc,
                        [](SerializeText& ar, int32_t& v) { ar.ReadWriteValue("", v); });
  EXPECT_EQ(countOnly, nullptr);
  ASSERT_NE(viaFunc, nullptr);
  EXPECT_TRUE(viaFunc->empty());
  korvo::ListRef<std::string> negative;
  // A count of -1 gives an empty list and consumes only its own line, so the next read finds 5.
  counts.SerializeArray("list", negative, "item");
  EXPECT_TRUE(negative->empty());
  int32_t next = 0;
  counts.Read("next", next);
  EXPECT_EQ(next, 5);
  using Dict = korvo::OrderedDictionary<std::string, int32_t>;
  std::shared_ptr<Dict> dict;
  int32_t serial = 0;
  // The callback takes the key from the text but numbers the values itself, giving a=1, b=2, a=3.
  // The repeated key replaces the value and keeps its first position, so two entries remain, with
  // "a" in front.
  counts.SerializeDictionary("d", dict, [&](SerializeText& ar, std::string& k, int32_t& v) {
    ar.ReadWriteValue("k", k);
    v = ++serial;
  });
  ASSERT_EQ(dict->Count(), 2u);
  EXPECT_EQ(dict->begin()->first, "a");
  EXPECT_EQ(*dict->Find("a"), 3);
  // Counts are honoured past the end of the text: missing lines read as empty values.
  Array<int32_t> beyond;
  counts.SerializeArray("m", beyond);
  ASSERT_NE(beyond, nullptr);
  EXPECT_EQ(beyond->size(), 999u);
  // Lists follow the same rule: three elements are promised, none are stored, and three empty
  // strings result.
  const std::string tail = "list:3\r\n";
  SerializeText empties(SerializeType::read, Text(tail), static_cast<int32_t>(tail.size()));
  korvo::ListRef<std::string> strings;
  empties.SerializeArray("list", strings, "item");
  EXPECT_EQ(*strings, (std::vector<std::string>{"", "", ""}));
}

}  // namespace
