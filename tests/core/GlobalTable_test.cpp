/*
 * Loads game tables from a package and looks up rows in them. A test writes AllJson.txt and the
 * files it lists, opens the package and then calls initGameTable, which reads the list, loads the
 * tables and runs the callbacks waiting in checkInit. Lookups that find nothing give an absent
 * value, and the captured log shows which of them were reported.
 */
#include "core/GlobalTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/TableFixture.h"

namespace korvo {
namespace {

using engine::LogLevel;

class GlobalTableTest : public test::TableFixture {
 protected:
  // Mixes good tables with a listed file that does not exist, one that is cut off, and a second
  // Hero in a subfolder. A table's name is the file name without folder or extension, so both Hero
  // files compete for one name.
  void WriteSampleTables() {
    WriteText("AllJson.txt", R"(["Global.json", "Hero.json", "Missing.json", "Broken.json",
                                 "more/Hero.json"])");
    WriteText("Json/Global.json",
              R"({"fHPShowTime":{"id":"fHPShowTime","value":"3"},"iMax":{"value":60}})");
    WriteText("Json/Hero.json", R"({"7":{"Name":"first","Hp":10},"8":{"Name":"second"}})");
    WriteText("Json/Broken.json", R"({"7": )");
    WriteText("Json/more/Hero.json", R"({"7":{"Name":"shadowed"}})");
  }
  GlobalTable& tables() { return GlobalTable::Instance(); }
};

TEST_F(GlobalTableTest, LoadsListedTablesFirstOfANameWins) {
  WriteSampleTables();
  OpenPackage();
  tables().initGameTable();
  ASSERT_TRUE(tables().IsLoaded());
  EXPECT_EQ(CountLines(LogLevel::Info, "load json text all:AllJson"), 1);
  // The missing and the broken file are reported and skipped; the rest still loads.
  EXPECT_EQ(CountLevel(LogLevel::Error), 2);
  EXPECT_TRUE(tables().GetTable("Broken").IsAbsent());
  EXPECT_EQ(tables().GetTableData("Hero", 7)["Name"].Text(), "first");
  // A row can be asked for by number or by text; both reach the key "7".
  EXPECT_EQ(tables().GetTableData("Hero", "7")["Hp"].AsInt(), 10);
  EXPECT_EQ(tables().GetTable("Hero").KeyAt(1), "8");
  // The value is stored as the text "3" and still reads as a number.
  EXPECT_EQ(tables().GetGlobalConfig("fHPShowTime").AsFloat(), 3.0f);
  EXPECT_EQ(tables().GetGlobalConfig("iMax").AsInt(), 60);

  // Unknown rows and columns are absent without a line; an unknown table has one line.
  const int errors = CountLevel(LogLevel::Error);
  EXPECT_TRUE(tables().GetTableData("Hero", 9) == nullptr);
  EXPECT_TRUE(tables().GetGlobalConfig("nope") == nullptr);
  EXPECT_EQ(CountLevel(LogLevel::Error), errors);
  EXPECT_TRUE(tables().GetTableData("Monster", 3) == nullptr);
  EXPECT_EQ(CountLines(LogLevel::Error, "Error Table => Monster Is Not Have:3"), 1);
  EXPECT_TRUE(tables().GetTable("Monster").IsAbsent());
  // One more than before, not two: GetTableData reports the unknown table, GetTable stays silent.
  EXPECT_EQ(CountLevel(LogLevel::Error), errors + 1);

  // A second load changes nothing.
  tables().initGameTable();
  EXPECT_EQ(CountLines(LogLevel::Info, "load json text all:AllJson"), 1);
}

TEST_F(GlobalTableTest, WithoutGlobalTableConfigIsAbsent) {
  WriteText("AllJson.txt", R"(["Hero.json"])");
  WriteText("Json/Hero.json", R"([1,2])");
  OpenPackage();
  tables().initGameTable();
  EXPECT_TRUE(tables().GetGlobalConfig("fHPShowTime").IsAbsent());
  // GetGlobalConfig goes through the Global table, so a missing one is reported with the config
  // key in place of the row.
  EXPECT_EQ(CountLines(LogLevel::Error, "Error Table => Global Is Not Have:fHPShowTime"), 1);
  // A root that is not an object has no rows.
  EXPECT_TRUE(tables().GetTableData("Hero", 0).IsAbsent());
}

TEST_F(GlobalTableTest, EveryWaitingCallbackRunsOnceInOrder) {
  WriteSampleTables();
  OpenPackage();
  std::vector<std::string> ran;
  tables().checkInit([&] {
    // Loaded already, and a callback registered from here runs at once.
    ran.push_back("first:" + tables().GetTableData("Hero", 8)["Name"].Text());
    tables().checkInit([&] { ran.push_back("nested"); });
  });
  tables().checkInit([&] { ran.push_back("second"); });
  EXPECT_TRUE(ran.empty());
  tables().initGameTable();
  // "nested" comes before "second" because the tables already count as loaded while the waiting
  // callbacks run.
  EXPECT_EQ(ran, (std::vector<std::string>{"first:second", "nested", "second"}));
  tables().initGameTable();  // nothing runs twice
  tables().checkInit([&] { ran.push_back("late"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"first:second", "nested", "second", "late"}));
}

TEST_F(GlobalTableTest, MissingListStillCountsAsLoaded) {
  OpenPackage();
  bool ran = false;
  tables().checkInit([&] { ran = true; });
  tables().initGameTable();
  EXPECT_TRUE(tables().IsLoaded());
  // Waiting callbacks run even when the list is missing; otherwise their owners would wait
  // forever.
  EXPECT_TRUE(ran);
  EXPECT_GE(CountLevel(LogLevel::Error), 1);
  EXPECT_TRUE(tables().GetTable("Global").IsAbsent());
}

}  // namespace
}  // namespace korvo
