#include "core/LocalDataMgr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/engine/Prefs.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using engine::PrefKind;
using engine::Prefs;
using korvo::LocalDataMgr;

class LocalDataMgrTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("korvo_ldm_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    ASSERT_TRUE(Prefs::Open(dir_ / "prefs.db"));
  }
  void TearDown() override {
    Prefs::Close();
    fs::remove_all(dir_);
  }
  // Every stored key with its kind and value text, as another reader of the store sees it.
  static std::map<std::string, std::string> Stored() {
    std::map<std::string, std::string> out;
    for (const auto& key : Prefs::Keys()) {
      switch (*Prefs::KindOf(key)) {
        case PrefKind::Int:
          out[key] = "int " + std::to_string(Prefs::GetInt(key));
          break;
        case PrefKind::Float:
          out[key] = "float " + std::to_string(Prefs::GetFloat(key));
          break;
        case PrefKind::String:
          out[key] = "string " + Prefs::GetString(key);
          break;
      }
    }
    return out;
  }
  fs::path dir_;
};

TEST_F(LocalDataMgrTest, KeysAndKindsAsStored) {
  LocalDataMgr::SetInt("i", 3);
  LocalDataMgr::SetFloat("f", 1.5f);
  LocalDataMgr::SetString("s", "v");
  LocalDataMgr::SetBool("__UserAgree__", true);
  LocalDataMgr::SetBool("off", false);
  LocalDataMgr::SetIntArray("lv", {7, 8});
  LocalDataMgr::SetFloatArray("fa", {0.5f});
  LocalDataMgr::SetStringArray("sa", std::vector<std::string>{"x", "y"});
  LocalDataMgr::SetVector2("v2", {1, 2});
  LocalDataMgr::SetVector3("v3", {3, 4, 5});
  LocalDataMgr::SetQuaternion("q", {6, 7, 8, 9});
  const std::map<std::string, std::string> expected{
      {"i", "int 3"},
      {"f", "float 1.500000"},
      {"s", "string v"},
      {"__UserAgree__Bool", "string True"},
      {"offBool", "string False"},
      {"lvIntArray", "int 2"},
      {"lvIntArray0", "int 7"},
      {"lvIntArray1", "int 8"},
      {"faFloatArray", "int 1"},
      {"faFloatArray0", "float 0.500000"},
      {"saStringArray", "int 2"},
      {"saStringArray0", "string x"},
      {"saStringArray1", "string y"},
      {"v2Vector2X", "float 1.000000"},
      {"v2Vector2Y", "float 2.000000"},
      {"v3Vector3X", "float 3.000000"},
      {"v3Vector3Y", "float 4.000000"},
      {"v3Vector3Z", "float 5.000000"},
      {"qQuaternionX", "float 6.000000"},
      {"qQuaternionY", "float 7.000000"},
      {"qQuaternionZ", "float 8.000000"},
      {"qQuaternionW", "float 9.000000"},
  };
  EXPECT_EQ(Stored(), expected);

  EXPECT_EQ(LocalDataMgr::GetIntArray("lv"), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(LocalDataMgr::GetFloatArray("fa"), (std::vector<float>{0.5f}));
  EXPECT_EQ(LocalDataMgr::GetStringArray("sa"),
            (std::vector<std::optional<std::string>>{"x", "y"}));
  auto q = LocalDataMgr::GetQuaternion("q");
  EXPECT_EQ((std::vector<float>{q.x, q.y, q.z, q.w}), (std::vector<float>{6, 7, 8, 9}));
  auto v3 = LocalDataMgr::GetVector3("v3");
  EXPECT_EQ((std::vector<float>{v3.x, v3.y, v3.z}), (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(LocalDataMgr::GetVector2("v2").y, 2.0f);
}

TEST_F(LocalDataMgrTest, ScalarDefaults) {
  EXPECT_EQ(LocalDataMgr::GetInt("none"), 0);
  EXPECT_EQ(LocalDataMgr::GetInt("none", 9), 9);
  EXPECT_EQ(LocalDataMgr::GetFloat("none", 2.5f), 2.5f);
  EXPECT_EQ(LocalDataMgr::GetString("none"), "");
  EXPECT_EQ(LocalDataMgr::GetString("none", "d"), "d");
  auto q = LocalDataMgr::GetQuaternion("none");  // every component 0, w included
  EXPECT_EQ((std::vector<float>{q.x, q.y, q.z, q.w}), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_TRUE(Prefs::Keys().empty());  // reads never write
}

TEST_F(LocalDataMgrTest, ArrayRules) {
  // Absent and empty arrays read as one default element; a string array's is null.
  EXPECT_EQ(LocalDataMgr::GetIntArray("a"), (std::vector<int32_t>{0}));
  EXPECT_EQ(LocalDataMgr::GetFloatArray("a"), (std::vector<float>{0.0f}));
  EXPECT_EQ(LocalDataMgr::GetStringArray("a"),
            (std::vector<std::optional<std::string>>{std::nullopt}));
  LocalDataMgr::SetIntArray("a", {});
  LocalDataMgr::SetStringArray("a", std::vector<std::string>{});
  EXPECT_EQ(Prefs::GetInt("aIntArray", -1), 0);
  EXPECT_EQ(LocalDataMgr::GetIntArray("a"), (std::vector<int32_t>{0}));
  EXPECT_EQ(LocalDataMgr::GetStringArray("a"),
            (std::vector<std::optional<std::string>>{std::nullopt}));

  // A shorter array leaves the old element keys but reads only its own length.
  LocalDataMgr::SetIntArray("b", {1, 2, 3});
  LocalDataMgr::SetIntArray("b", {9});
  EXPECT_EQ(LocalDataMgr::GetIntArray("b"), (std::vector<int32_t>{9}));
  EXPECT_EQ(Prefs::GetInt("bIntArray1"), 2);
  EXPECT_EQ(Prefs::GetInt("bIntArray2"), 3);

  // Elements missing under a positive count read as defaults; strings as "" (not null).
  Prefs::SetInt("cIntArray", 2);
  Prefs::SetInt("cIntArray1", 5);
  Prefs::SetInt("cStringArray", 2);
  Prefs::SetString("cStringArray0", "first");
  EXPECT_EQ(LocalDataMgr::GetIntArray("c"), (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(LocalDataMgr::GetStringArray("c"),
            (std::vector<std::optional<std::string>>{"first", ""}));

  // A negative count (a damaged store) reads like a count of 0.
  Prefs::SetInt("dFloatArray", -3);
  EXPECT_EQ(LocalDataMgr::GetFloatArray("d"), (std::vector<float>{0.0f}));

  // A damaged count no array write could have left: reading it neither tries to allocate two
  // billion elements (which throws or exhausts memory) nor loses the elements that are stored.
  LocalDataMgr::SetStringArray("huge", std::vector<std::string>{"x", "y"});
  Prefs::SetInt("hugeStringArray", 2'000'000'000);
  auto huge = LocalDataMgr::GetStringArray("huge");
  ASSERT_GE(huge.size(), 2u);
  EXPECT_LE(huge.size(), Prefs::Keys().size());
  EXPECT_EQ(huge[0], "x");
  EXPECT_EQ(huge[1], "y");
  EXPECT_TRUE(std::all_of(huge.begin() + 2, huge.end(), [](const auto& e) { return e == ""; }));

  // A null string element is written as "".
  LocalDataMgr::SetStringArray("e", std::vector<std::optional<std::string>>{std::nullopt, "z"});
  EXPECT_EQ(LocalDataMgr::GetStringArray("e"), (std::vector<std::optional<std::string>>{"", "z"}));
}

TEST_F(LocalDataMgrTest, BoolParsing) {
  struct Case {
    std::optional<std::string> stored;  // nullopt: absent
    bool def;
    bool expected;
  };
  const Case cases[] = {
      {std::nullopt, false, false},
      {std::nullopt, true, true},
      {"True", false, true},
      {"TRUE", false, true},
      {"  tRuE\t\n", false, true},
      {"false", true, false},
      {" FALSE ", true, false},
      {"1", false, false},
      {"1", true, true},
      {"", true, true},
      {"yes", false, false},
      {"tru e", false, false},
      // Unicode white space around the word is ignored as well: no-break space, ideographic
      // space, line separator, next line, an em space.
      {"\u00A0true\u3000", false, true},
      {"\u2028 False\u0085\u2003", true, false},
      {std::string("true") + '\0', false, true},
      // Neither white space nor a word: zero-width space, byte-order mark, a broken sequence.
      {"\u200Btrue", false, false},
      {"\uFEFFfalse", true, true},
      {"true\xE3\x80", false, false},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      Prefs::SetString("flagBool", *c.stored);
    } else {
      Prefs::DeleteKey("flagBool");
    }
    EXPECT_EQ(LocalDataMgr::GetBool("flag", c.def), c.expected)
        << (c.stored ? "\"" + *c.stored + "\"" : "absent") << " def " << c.def;
  }
  Prefs::SetInt("numBool", 1);  // wrong kind reads as absent
  EXPECT_TRUE(LocalDataMgr::GetBool("num", true));
  LocalDataMgr::SetBool("flag", true);
  EXPECT_TRUE(LocalDataMgr::GetBool("flag"));
}

TEST_F(LocalDataMgrTest, DeleteAllAlsoRemovesKeysWrittenDirectly) {
  Prefs::SetString("Localization.language", "en");
  LocalDataMgr::SetString("__device_id__", "abc");
  LocalDataMgr::SetIntArray("lv", {1});
  LocalDataMgr::DeleteAll();
  EXPECT_TRUE(Prefs::Keys().empty());
  EXPECT_EQ(LocalDataMgr::GetString("__device_id__", "none"), "none");
}

}  // namespace
