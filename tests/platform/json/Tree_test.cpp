#include "platform/json/Tree.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using json::Node;
using json::ParseResult;

// The compact tree must read every text exactly as the library document does: same status,
// same values (compared through the library's own dump).
TEST(JsonTree, ReadsLikeTheLibrary) {
  const char* texts[] = {
      R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
      R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u4e2d", "\ud83d\ude00", "中文"])",
      R"([0, -0, 1, -1, 9223372036854775807, -9223372036854775808, 18446744073709551615,
          18446744073709551616, -9223372036854775809, 0.5, -1.25e-3, 1E2, 1e400, 1e-400])",
      "\xEF\xBB\xBF{\"bom\":1}",
      R"({"dup":1,"x":2,"dup":3})",
      "[]",
      "{}",
      "[[],{}]",
      " \t\r\n[1] \n",
      // Numbers on both sides of the exact short conversion (significand 2^53, powers 10^22).
      R"([0.1, 0.3, 123.456, 1e22, 1e23, 9007199254740992.5, 9007199254740993e-3, 4.35e-22,
          1.7976931348623157e308, 5e-324, 2.2250738585072014e-308, -0.0, 0.000001234,
          12345678901234567.25, 3.14159265358979323846, 1e-22, 123456789e22, 8.5e-23])",
      // Sibling objects that name their members in another order, longer or shorter names at
      // the same place, escaped names and duplicates.
      R"([{"id":1,"name":"a","hp":2},{"name":"b","id":3,"hp":4},{"idx":5,"nam":6},
          {"id":7,"na\u006de":"c","h\"p":8},{"id":9,"id":10,"hp":11},{"hp":12}])",
      R"({"1":{"id":1,"col2":"x"},"2":{"id":2,"col2":"y"},"3":{"col2":"z","id":3},"3":{"id":4}})",
      // Refused by both.
      R"([{"a\"":1},{"a"":2}])",
      R"([{"a\\":1},{"a\":2}])",
      "[01]",
      "[1.]",
      "[.5]",
      "[-]",
      "[1e]",
      "[+1]",
      "[1,]",
      R"({"a":1,})",
      R"({"a" 1})",
      "[\"a\x01\"]",
      "[\"\\x\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"\xC0\xAF\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE4\xB8\"]",
      "[\"\xFF\"]",
      "[tru]",
      "[nul]",
      "{\"a\":1}}",
      "[1] [2]",
      "{\"a\":\"x}",
      "[1,",
      "hello",
      "42",
      "\"text\"",
      "",
      "  ",
  };
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  // A NUL byte is an error for both.
  all.push_back(std::string("{\"a\":1}\0xyz", 11));
  all.push_back(std::string("[1,\0 2]", 7));
  all.push_back(std::string("[\"a\0b\"]", 7));
  all.push_back(std::string("8\0{}", 4));
  for (const std::string& text : all) {
    ParseResult lib = json::Parse(text);
    ParseResult tree = json::ParseTree(text);
    ASSERT_EQ(tree.status, lib.status)
        << text << "\ntree: " << tree.error << "\nlib: " << lib.error;
    if (lib.Ok()) {
      EXPECT_EQ(tree.root.Dump(), lib.root.Dump()) << text;
      EXPECT_EQ(tree.root, lib.root) << text;
    }
  }
}

TEST(JsonTree, ScalarKindsAndTextsMatchTheLibrary) {
  const std::string text =
      R"({"s":"7","i":-3,"u":12,"f":2.5,"t":true,"n":null,"big":1e30,"neg":-1e30})";
  Node lib = json::Parse(text).root;
  Node tree = json::ParseTree(text).root;
  // Keys are taken by position and values by name, so member order and look-up are both checked.
  for (size_t i = 0; i < lib.Count(); ++i) {
    const std::string key = lib.KeyAt(i);
    Node a = lib[key];
    Node b = tree[key];
    EXPECT_EQ(tree.KeyAt(i), key);
    EXPECT_EQ(b.Text(), a.Text()) << key;
    // -9 is not among the values in the text, so a read that fell back cannot pass for a real one.
    EXPECT_EQ(b.AsInt(-9), a.AsInt(-9)) << key;
    EXPECT_EQ(b.AsInt64(-9), a.AsInt64(-9)) << key;
    EXPECT_EQ(b.AsDouble(-9), a.AsDouble(-9)) << key;
    EXPECT_EQ(b.AsBool(true), a.AsBool(true)) << key;
    EXPECT_EQ(b.IsInteger(), a.IsInteger()) << key;
    EXPECT_EQ(b.IsNumber(), a.IsNumber()) << key;
    EXPECT_EQ(b.IsString(), a.IsString()) << key;
    EXPECT_EQ(b.IsBool(), a.IsBool()) << key;
    EXPECT_EQ(b.IsNull(), a.IsNull()) << key;
  }
}

// Objects above the indexing threshold are looked up through their hash index; duplicates there
// also keep the first place and the last value.
TEST(JsonTree, LargeObjectsFindEveryMemberInOrder) {
  const int rows = 5000;
  std::string text = "{";
  for (int i = 0; i < rows; ++i) {
    // Each row ends with a comma, which is valid only because the repeated "17" is appended after
    // the loop.
    text += "\"" + std::to_string(i) + "\":{\"id\":" + std::to_string(i) + ",\"name\":\"r" +
            std::to_string(i) + "\"},";
  }
  text += "\"17\":{\"id\":-17}}";
  ParseResult r = json::ParseTree(text);
  ASSERT_TRUE(r.Ok()) << r.error;
  // The text has 5001 members, but the repeated key replaces a row and adds none.
  ASSERT_EQ(r.root.Count(), static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const std::string key = std::to_string(i);
    ASSERT_EQ(r.root.KeyAt(static_cast<size_t>(i)), key);
    // Row 17 keeps its position and takes the later value, so its id reads -17.
    ASSERT_EQ(r.root[key]["id"].AsInt(), i == 17 ? -17 : i) << key;
  }
  EXPECT_TRUE(r.root["5000"].IsAbsent());
  EXPECT_TRUE(r.root["name"].IsAbsent());  // a name used only in rows is no row
  EXPECT_TRUE(r.root["nowhere"].IsAbsent());
  // The later value replaces the whole row and is not merged into it, so the name from the first
  // one is gone.
  EXPECT_TRUE(r.root["17"]["name"].IsAbsent());
  EXPECT_EQ(r.root.Dump(), json::Parse(text).root.Dump());
  EXPECT_GT(r.root.TreeMemoryBytes(), 0u);
}

TEST(JsonTree, ChangesDetachFromTheTree) {
  Node doc = json::ParseTree(R"({"row":{"k":1,"list":[1,2]}})").root;
  Node row = doc["row"];
  ASSERT_TRUE(row.Set("k", json::Json(2)));
  // The untouched list has to come along when the row is detached.
  EXPECT_EQ(row.Dump(), R"({"k":2,"list":[1,2]})");
  EXPECT_EQ(doc["row"]["k"].AsInt(), 1);
  // Taken from doc again, not from the changed row, so it still views the tree.
  Node list = doc["row"]["list"];
  ASSERT_TRUE(list.Append(Node(json::Json(3))));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(doc["row"]["list"].Count(), 2u);
  // A number cannot hold members, so Set reports failure.
  EXPECT_FALSE(doc["row"]["k"].Set("x", json::Json(1)));
}

}  // namespace
