/*
 * Drives the SDK services with real calls and checks the journal those calls leave behind. Each
 * test points the persistent data path at a temporary folder of its own before the first call, so
 * the default journal file lands there and can be read back line by line as JSON. The same calls
 * are also watched through the console capture and a journal observer, which still work when the
 * file itself cannot be written.
 */
#include "platform/sdk/EventJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/sdk/OMSDKCore.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as written, which matters for the raw comparisons below. A file that
// cannot be opened gives an empty list, so a missing journal shows up as a wrong line count.
std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class EventJournalTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("korvo-sdk-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The journal appends, so a leftover file would shift the line counts. The folder is not
    // created again here; a test that plants something in it must create it first.
    fs::remove_all(dir_);
    engine::Application::SetPersistentDataPath(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(EventJournalTest, EveryServiceCallIsOneCompleteLineInThePersistentFolder) {
  engine::ConsoleCapture console;
  auto& log = sdk::OMSDKCore::GetAppLogService();
  auto& report = sdk::OMSDKCore::GetGameReportService();
  log.OnEventV3("zemira_game_init", "{\"initid\":1, \"initname\":\"启动游戏\"}");
  log.SetSdkOpenId("open-1");
  log.SetServerID("7");
  log.SetUserLevel("12");
  report.OnEventRegister("default", true);
  report.OnEventLogin("default", true);
  // The description holds a real newline. It has to be escaped in the file, or this one record
  // would spread over two lines and the count of nine would fail.
  report.OnEventQuest("q1", "main", "第一章", 3, false, "line1\nline2");
  report.OnEventUpdateLevel(5);
  report.OnEventPurchase("gem", "Gems", "g-60", 60, "store", "CNY", true, 6);

  ASSERT_EQ(sdk::EventJournal::Path(), dir_ / "sdk-events.jsonl");
  auto lines = ReadLines(dir_ / "sdk-events.jsonl");
  ASSERT_EQ(lines.size(), 9u);
  std::vector<sdk::Json> records;
  for (const auto& line : lines) records.push_back(sdk::Json::parse(line));
  // Numbering starts at 1 and follows call order across both services: records[0] has seq 1 and
  // records[8] has seq 9.
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]["seq"], i + 1);

  EXPECT_EQ(records[0]["service"], "OMAppLogService");
  EXPECT_EQ(records[0]["call"], "OnEventV3");
  EXPECT_EQ(records[0]["args"]["label"], "zemira_game_init");
  // The params text is itself JSON but is stored as a string, unparsed, so its spacing survives.
  EXPECT_EQ(records[0]["args"]["params"], "{\"initid\":1, \"initname\":\"启动游戏\"}");
  EXPECT_EQ(records[1]["args"]["openId"], "open-1");
  EXPECT_EQ(records[2]["args"]["serverId"], "7");
  EXPECT_EQ(records[3]["args"]["level"], "12");
  EXPECT_EQ(records[4]["call"], "OnEventRegister");
  // Comparing the whole object also catches an extra or missing argument, which single-key checks
  // would let through.
  EXPECT_EQ(records[4]["args"], (sdk::Json{{"method", "default"}, {"isSuccess", true}}));
  EXPECT_EQ(records[5]["call"], "OnEventLogin");
  EXPECT_EQ(records[6]["args"], (sdk::Json{{"questId", "q1"},
                                           {"questType", "main"},
                                           {"questName", "第一章"},
                                           {"questNo", 3},
                                           {"isSuccess", false},
                                           {"description", "line1\nline2"}}));
  EXPECT_EQ(records[7]["args"]["level"], 5);
  EXPECT_EQ(records[8]["args"], (sdk::Json{{"contentType", "gem"},
                                           {"contentName", "Gems"},
                                           {"contentId", "g-60"},
                                           {"contentNumber", 60},
                                           {"paymentChannel", "store"},
                                           {"currency", "CNY"},
                                           {"isSuccess", true},
                                           {"currencyAmount", 6}}));

  EXPECT_EQ(log.sdkOpenId(), "open-1");
  EXPECT_EQ(log.serverId(), "7");
  EXPECT_EQ(log.userLevel(), "12");
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[sdk] OMGameReportService.OnEventUpdateLevel {\"level\":5}"));
}

TEST_F(EventJournalTest, LinesAppendAcrossRunsAndSurviveBytesThatAreNotUtf8) {
  fs::create_directories(dir_);
  {
    std::ofstream earlier(dir_ / "sdk-events.jsonl");  // a previous run's line stays
    earlier << "{\"seq\":1}\n";
  }
  // The explicit length covers three letters and two bytes that can never occur in UTF-8.
  sdk::OMSDKCore::GetAppLogService().SetSdkOpenId(std::string("bad\xff\xfe", 5));
  sdk::OMSDKCore::GetAppLogService().OnEventV3("label", "{}");
  auto lines = ReadLines(dir_ / "sdk-events.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"seq\":1}");
  auto bad = sdk::Json::parse(lines[1]);
  // Each bad byte becomes its own U+FFFD, encoded as EF BF BD, so two bad bytes give two
  // replacements and the line stays parseable.
  EXPECT_EQ(bad["args"]["openId"], "bad\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(sdk::Json::parse(lines[2])["args"]["label"], "label");
}

TEST_F(EventJournalTest, ObserversSeeRecordsAndAnUnwritableFileIsReportedNotFatal) {
  std::vector<std::string> seen;
  engine::Subscription id = sdk::EventJournal::AddObserver(
      [&](const sdk::JournalRecord& r) { seen.push_back(r.service + "." + r.call); });
  fs::create_directories(dir_ / "blocked.jsonl");  // a folder where the file should be
  sdk::EventJournal::SetPath(dir_ / "blocked.jsonl");
  engine::ConsoleCapture console;
  sdk::OMSDKCore::GetGameReportService().OnEventUpdateLevel(2);
  // Unsubscribing between the two calls is why only the level 2 call appears in the observer's
  // list.
  id.Unsubscribe();
  sdk::OMSDKCore::GetGameReportService().OnEventUpdateLevel(3);

  EXPECT_EQ(seen, std::vector<std::string>{"OMGameReportService.OnEventUpdateLevel"});
  EXPECT_TRUE(console.Contains("[sdk] cannot append to "));
  // The level 3 call comes after a failed append, so this echo shows that calls keep working
  // without a writable file.
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[sdk] OMGameReportService.OnEventUpdateLevel {\"level\":3}"));
}

}  // namespace
