/*
 * Exercises the JSON node type and the functions that parse text into it. Most cases are
 * parameterised and run once for each of the two readers, which keeps their visible behaviour the
 * same; the plain tests cover dumping, whole-value parsing and the depth check. Reads are expected
 * to be forgiving, with absent nodes and fallbacks in place of failures, while the parsers
 * themselves are strict about NUL bytes, trailing text and nesting.
 */
#include "platform/json/Node.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/Parse.h"
#include "platform/json/Tree.h"

namespace {

using json::Node;
using json::ParseResult;

// Every case runs against both readers: the library document and the compact tree.
using ParseFn = ParseResult (*)(std::string_view);

class JsonReaders : public ::testing::TestWithParam<ParseFn> {
 protected:
  static ParseResult Run(const std::string& text) { return GetParam()(text); }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a
  // function that returns a node. After a failed parse the caller goes on with an absent root.
  static Node ParseOk(const std::string& text) {
    ParseResult r = Run(text);
    EXPECT_TRUE(r.Ok()) << text << ": " << r.error;
    return r.root;
  }
};

INSTANTIATE_TEST_SUITE_P(Both, JsonReaders, ::testing::Values(&json::Parse, &json::ParseTree),
                         [](const auto& info) {
                           // The index follows the order of the Values list above; reordering that
                           // list would swap the two names in the test output.
                           return std::string(info.index == 0 ? "Library" : "Tree");
                         });

// A missing member and an explicit null both compare equal to nullptr; only IsAbsent tells them
// apart.
TEST_P(JsonReaders, AbsentNodesEqualNullAndAreFalsy) {
  Node doc = ParseOk(R"({"a":null,"b":{"c":1}})");
  Node missing = doc["missing"];
  EXPECT_TRUE(missing.IsAbsent());
  EXPECT_TRUE(missing.IsNull());
  EXPECT_FALSE(missing);
  EXPECT_TRUE(missing == nullptr);
  EXPECT_TRUE(doc["a"] == nullptr);
  EXPECT_FALSE(doc["a"].IsAbsent());
  EXPECT_TRUE(doc["b"]);
  // Chained look-ups through absent or scalar nodes stay absent instead of failing.
  EXPECT_TRUE(doc["missing"]["x"][3].IsAbsent());
  EXPECT_TRUE(doc["b"]["c"]["d"].IsAbsent());
  EXPECT_EQ(Node(), Node(nullptr));
  EXPECT_EQ(missing.Count(), 0u);
  EXPECT_EQ(missing.Text(), "");
}

TEST_P(JsonReaders, MembersKeepDocumentOrder) {
  Node doc = ParseOk(R"({"z":1,"a":2,"m":3})");
  ASSERT_EQ(doc.Count(), 3u);
  EXPECT_EQ(doc.KeyAt(0), "z");
  EXPECT_EQ(doc.KeyAt(1), "a");
  EXPECT_EQ(doc.KeyAt(2), "m");
  EXPECT_EQ(doc.ValueAt(1).AsInt(), 2);
  // Index 3 is one past the last of three members and gives an empty key and an absent value, not
  // a failure.
  EXPECT_EQ(doc.KeyAt(3), "");
  EXPECT_TRUE(doc.ValueAt(3).IsAbsent());
  EXPECT_EQ(doc.Dump(), R"({"z":1,"a":2,"m":3})");
}

TEST_P(JsonReaders, TextOfScalarsAndContainers) {
  Node doc = ParseOk(R"({"s":"中文 x","i":-42,"u":18446744073709551615,"f":0.1,"big":1e20,
                        "t":true,"n":null,"o":{"k":1},"a":[1]})");
  EXPECT_EQ(doc["s"].Text(), "中文 x");
  EXPECT_EQ(doc["i"].Text(), "-42");
  // This is 2^64 - 1, too large for a signed 64-bit integer: a signed read would show -1, and a
  // double would lose the last digits.
  EXPECT_EQ(doc["u"].Text(), "18446744073709551615");
  EXPECT_EQ(doc["f"].Text(), "0.1");
  EXPECT_EQ(doc["big"].Text(), "1E+20");
  EXPECT_EQ(doc["t"].Text(), "true");
  EXPECT_EQ(doc["n"].Text(), "");
  EXPECT_EQ(doc["o"].Text(), "");
  EXPECT_EQ(doc["a"].Text(), "");
}

TEST_P(JsonReaders, TypedReadsFallBackOnUnsuitableNodes) {
  Node doc = ParseOk(R"({"i":"12","f":"2.5","bad":"x","big":1e30,"b":"True","arr":[7,8]})");
  EXPECT_EQ(doc["i"].AsInt(), 12);
  EXPECT_FLOAT_EQ(doc["f"].AsFloat(), 2.5f);
  EXPECT_EQ(doc["bad"].AsInt(-1), -1);
  // A number out of range is clamped to the nearest limit, while text that is not a number, such
  // as "x", gives the caller's fallback.
  EXPECT_EQ(doc["big"].AsInt(), INT32_MAX);
  EXPECT_TRUE(doc["b"].AsBool());
  EXPECT_EQ(doc["missing"].AsInt(5), 5);
  EXPECT_EQ(doc["arr"][1].AsInt(), 8);
  EXPECT_TRUE(doc["arr"][2].IsAbsent());
}

TEST_P(JsonReaders, CopiesAreValuesChangesDetach) {
  Node a = Node::Object();
  a.Set("x", json::Json(1));
  Node b = a;
  b.Set("y", json::Json("two"));
  EXPECT_EQ(a.Dump(), R"({"x":1})");
  EXPECT_EQ(b.Dump(), R"({"x":1,"y":"two"})");

  // Changing a member view never touches the document it came from.
  Node doc = ParseOk(R"({"inner":{"k":1}})");
  Node inner = doc["inner"];
  inner.Set("k", json::Json(2));
  EXPECT_EQ(doc["inner"]["k"].AsInt(), 1);
  EXPECT_EQ(inner["k"].AsInt(), 2);

  // Replacing keeps one member in its place.
  b.Set("x", json::Json(3));
  EXPECT_EQ(b.Dump(), R"({"x":3,"y":"two"})");

  // A default node turns into an array on its first Append. From then on Set is refused and leaves
  // the content as it was.
  Node list;
  EXPECT_TRUE(list.Append(b));
  EXPECT_FALSE(list.Set("k", json::Json(1)));
  EXPECT_EQ(list.Dump(), R"([{"x":3,"y":"two"}])");
  EXPECT_EQ(Node().Dump(), "null");
}

// The literals are split because a hex escape takes in every hex digit that follows: "\xFFb" would
// be read as one escape. The three bytes expected in place of 0xFF are U+FFFD in UTF-8.
TEST(JsonNode, DumpReplacesInvalidUtf8InsteadOfThrowing) {
  Node n(
      json::Json(std::string("a\xFF"
                             "b")));
  EXPECT_EQ(n.Dump(),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST_P(JsonReaders, ClassifiesTexts) {
  using S = ParseResult::Status;
  // NoNode covers blank text, complete scalars and plain words. Error is for text that starts as a
  // container or a quoted string and then breaks off or has something after it.
  const struct {
    const char* text;
    S status;
  } cases[] = {
      {"{}", S::Ok},
      {" [1, 2] ", S::Ok},
      {"", S::NoNode},
      {"  \n", S::NoNode},
      {"42", S::NoNode},
      {"\"text\"", S::NoNode},
      {"true", S::NoNode},
      {"hello", S::NoNode},
      {"{}}", S::Error},
      {"{\"a\":\"x}", S::Error},
      {"[1,", S::Error},
      {"{} trailing", S::Error},
      {"\"unterminated", S::Error},
  };
  for (const auto& c : cases) {
    ParseResult r = Run(c.text);
    EXPECT_EQ(r.status, c.status) << "'" << c.text << "'";
    // NoNode carries an explanation as well; only Ok leaves the error text empty.
    EXPECT_EQ(r.error.empty(), c.status == S::Ok) << "'" << c.text << "': " << r.error;
    EXPECT_EQ(r.root.IsAbsent(), c.status != S::Ok) << c.text;
  }
  EXPECT_TRUE(Run("[1]").root.IsArray());
}

TEST_P(JsonReaders, ANulByteAnywhereIsAnError) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL; a plain char pointer would end the string there.
  const std::string deepAfterNul = "[]\0"s + std::string(json::kMaxParseDepth + 10, '[');
  // Some of these would get another status if the text were cut at the NUL: "hello" alone is
  // NoNode and "{}" alone is Ok.
  for (const std::string& text : {"{\"a\":1}\0xyz"s, "8\0{}"s, "[1,\0 2]"s, "[\"a\0b\"]"s, "{}\0"s,
                                  "\0"s, " \0 "s, "hello\0"s, deepAfterNul}) {
    ParseResult r = Run(text);
    EXPECT_EQ(r.status, ParseResult::Status::Error) << testing::PrintToString(text);
    EXPECT_TRUE(r.root.IsAbsent());
  }
}

// Scalars are accepted as roots here, unlike in Parse, where "42" gives no node. Empty text is
// still a failure.
TEST(JsonValue, ParseValueTakesAnyRootAndRefusesWhatParseRefuses) {
  EXPECT_EQ(json::ParseValue("42").value(), json::Json(42));
  EXPECT_EQ(json::ParseValue(" {\"a\":[1]} ").value(), (json::Json{{"a", {1}}}));
  const std::string tooDeep =
      std::string(json::kMaxParseDepth + 1, '[') + std::string(json::kMaxParseDepth + 1, ']');
  for (const std::string& text :
       {std::string("{} x"), std::string("[1]\0", 4), tooDeep, std::string(), std::string("[")}) {
    const engine::Result<json::Json> parsed = json::ParseValue(text);
    ASSERT_FALSE(parsed) << text.substr(0, 20);
    EXPECT_FALSE(parsed.error().empty());
  }
}

TEST(JsonValue, WithinDepthMeasuresABuiltValueWithoutRecursion) {
  EXPECT_TRUE(json::WithinDepth(json::Json(1), 0));
  EXPECT_FALSE(json::WithinDepth(json::Json::array(), 0));
  // Counts containers only: the outer object, the array in "a" and the object holding "b" make 3,
  // so a limit of 2 refuses it.
  EXPECT_TRUE(json::WithinDepth(json::Json{{"a", {1, {{"b", 2}}}}}, 3));
  EXPECT_FALSE(json::WithinDepth(json::Json{{"a", {1, {{"b", 2}}}}}, 2));
  // Far deeper than any stack would take a recursive walk.
  json::Json deep = json::Json::array();
  json::Json* inner = &deep;
  // Each step moves into the array just added, giving 200001 nested arrays including the
  // outermost: over the default limit but within 300000.
  for (int i = 0; i < 200000; ++i) inner = &inner->emplace_back(json::Json::array());
  EXPECT_FALSE(json::WithinDepth(deep));
  EXPECT_TRUE(json::WithinDepth(deep, 300000));
}

// The limit is inclusive: exactly kMaxParseDepth arrays parse and one more fails. The closing
// brackets balance in both texts, so depth is the only difference.
TEST_P(JsonReaders, RejectsHostileNesting) {
  std::string deep(json::kMaxParseDepth + 1, '[');
  deep += std::string(json::kMaxParseDepth + 1, ']');
  EXPECT_EQ(Run(deep).status, ParseResult::Status::Error);
  std::string ok(json::kMaxParseDepth, '[');
  ok += std::string(json::kMaxParseDepth, ']');
  EXPECT_TRUE(Run(ok).Ok());
  // Brackets inside strings do not count.
  EXPECT_TRUE(Run("[\"" + std::string(1000, '[') + "\"]").Ok());
}

}  // namespace
