/*
 * Builds JSON objects member by member and compares the printed text exactly, down to the space
 * after each comma and none after a colon. The cases cover number forms, escaping, replaced and
 * empty keys, and builders nested inside each other. Nested builders are shared, not copied, which
 * is why a builder must never come to contain itself. The free function JsonText has to print
 * parsed nodes in the same form.
 */
#include "core/GameJsonData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Exceptions.h"
#include "platform/json/Parse.h"

namespace {

using korvo::GameJsonData;

// 8-4-4-4-12 lower-case hex digits.
bool IsIdentifierText(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The dashes follow from the group lengths: 8, then 8+1+4 = 13, 13+1+4 = 18 and 18+1+4 = 23.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    bool hex = (s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f');
    if (dash ? s[i] != '-' : !hex) return false;
  }
  return true;
}

TEST(GameJsonData, PrintsCompactTextWithCommaSpaceSeparators) {
  GameJsonData d;
  EXPECT_EQ(d.ToString(), "{}");
  d.Set("initid", 1);
  d.Set("initname", "启动游戏");
  EXPECT_EQ(d.ToString(), "{\"initid\":1, \"initname\":\"启动游戏\"}");
}

TEST(GameJsonData, NumberTexts) {
  // JSON has no number for infinity or NaN, so these are expected as null.
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* text;
  } floats[] = {
      {0.5f, "0.5"},
      {100.0f, "100"},
      {1e8f, "1E+08"},
      {1e-5f, "1E-05"},
      {1234567.0f, "1234567"},
      {0.0001f, "0.0001"},
      {-3.25f, "-3.25"},
      {0.1f, "0.1"},
      {std::nanf(""), "null"},
      {inf, "null"},
      {-inf, "null"},
      // Seven significant digits, rounded to nearest; the exponent form is chosen after the
      // rounding (9.9999997e-5 rounds up to 0.0001).
      {3.14159265f, "3.141593"},
      {-2.7182818f, "-2.718282"},
      {1234567.8f, "1234568"},
      {123456.78f, "123456.8"},
      {1.0f / 3.0f, "0.3333333"},
      {2.0f / 3.0f, "0.6666667"},
      {9999999.0f, "9999999"},
      {1e7f, "1E+07"},
      {12345678.0f, "1.234568E+07"},
      {16777217.0f, "1.677722E+07"},
      {0.00012345678f, "0.0001234568"},
      {9.9999997e-5f, "0.0001"},
      {1.23456789e-5f, "1.234568E-05"},
  };
  // Plain digits end where seven no longer suffice: 9999999 stays as it is, 1e7 becomes 1E+07. At
  // the small end 0.0001 is plain and 1e-5 is not.
  for (const auto& f : floats) {
    GameJsonData d;
    d.Set("f", f.value);
    EXPECT_EQ(d.ToString(), std::string("{\"f\":") + f.text + "}") << f.text;
  }
  GameJsonData ints;
  ints.Set("neg", -42);
  ints.Set("min", INT32_MIN);
  EXPECT_EQ(ints.ToString(), "{\"neg\":-42, \"min\":-2147483648}");
}

TEST(GameJsonData, EscapesKeysAndTextsAndStaysValidJson) {
  GameJsonData d;
  // The zero byte is added as a single character, because a literal converted to std::string would
  // end there.
  d.Set("k\"\\", std::string("q\" b\\ lf\n tab\t bs\b ff\f cr\r vt\v nul") + '\0' + "\x1F end");
  const std::string text = d.ToString();
  EXPECT_EQ(text,
            "{\"k\\\"\\\\\":\"q\\\" b\\\\ lf\\n tab\\t bs\\b ff\\f cr\\r vt\\u000b nul\\u0000"
            "\\u001f end\"}");
  auto parsed = json::Parse(text);
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  EXPECT_EQ(parsed.root.KeyAt(0), "k\"\\");
}

TEST(GameJsonData, ReplacesInPlaceAndStoresNullTextAsEmpty) {
  GameJsonData d;
  d.Set("a", 1);
  d.Set("b", 2);
  // The new value takes the old one's place, so "a" still comes before "b" even though its type
  // changes from number to text.
  d.Set("a", "text");
  d.Set("n", std::optional<std::string>());
  d.Set("p", static_cast<const char*>(nullptr));
  EXPECT_EQ(d.ToString(), "{\"a\":\"text\", \"b\":2, \"n\":\"\", \"p\":\"\"}");
}

TEST(GameJsonData, EmptyKeysGetFreshRandomIdentifiers) {
  GameJsonData d;
  d.Set("", 1);
  // A default string_view has a null data pointer and must count as an empty key too. The two
  // empty keys do not replace each other, as each gets its own name.
  d.Set(std::string_view(), 2);
  auto& members = d.JsonData()->members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_TRUE(IsIdentifierText(members[0].key)) << members[0].key;
  EXPECT_TRUE(IsIdentifierText(members[1].key)) << members[1].key;
  EXPECT_NE(members[0].key, members[1].key);
}

TEST(GameJsonData, NestedBuildersAreShared) {
  GameJsonData a;
  GameJsonData b;
  a.Set("b", b);
  // Set after b was placed in a, and still visible through a, because a holds the same object.
  b.Set("late", 7);
  EXPECT_EQ(a.ToString(), "{\"b\":{\"late\":7}}");
  EXPECT_EQ(a.JsonData()->members[0].object, b.JsonData());
  // The same builder held twice, and a snapshot node with the same content.
  a.Set("again", b);
  EXPECT_EQ(a.ToString(), "{\"b\":{\"late\":7}, \"again\":{\"late\":7}}");
  json::Node node = a.ToNode();
  EXPECT_EQ(node["again"]["late"].AsInt(), 7);
  EXPECT_EQ(korvo::JsonText(node), a.ToString());
}

TEST(GameJsonData, RefusesToContainItself) {
  GameJsonData a;
  GameJsonData b;
  a.Set("b", b);
  EXPECT_THROW(a.Set("self", a), korvo::InvalidOperation);
  // b already sits inside a, so this would close the ring a, b, a, and printing it would never
  // end.
  EXPECT_THROW(b.Set("parent", a), korvo::InvalidOperation);
  // The refused calls leave the builder as it was.
  EXPECT_EQ(a.ToString(), "{\"b\":{}}");
}

TEST(GameJsonData, JsonTextPrintsAnyNodeInTheSameForm) {
  auto parsed = json::Parse(R"({"a":[1,2.5,"x",true,null],"o":{},"s":"中\u0001"})");
  ASSERT_TRUE(parsed.Ok());
  // Text outside ASCII is printed as it is; only the control character is escaped.
  EXPECT_EQ(korvo::JsonText(parsed.root),
            "{\"a\":[1, 2.5, \"x\", true, null], \"o\":{}, \"s\":\"中\\u0001\"}");
  EXPECT_EQ(korvo::JsonText(json::Node()), "null");
}

}  // namespace
