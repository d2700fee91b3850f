/*
 * Checks that game reports reach the SDK services with exactly the expected names and values. The
 * tests call the single GameReport instance, which logs a line for start-up and guide steps and
 * passes the data on to the SDK. An observer on the SDK event journal collects the resulting
 * records in memory, and the journal also writes them to a file in the persistent data folder.
 * That folder must therefore be set before the first report, and the collected records are cleared
 * wherever a check should cover only the calls after it.
 */
#include "startup/GameReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/GameJsonData.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneObject.h"
#include "platform/sdk/EventJournal.h"
#include "platform/sdk/OMSDKCore.h"
#include "startup/GameSdk.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using engine::NetworkReachability;
using korvo::enGameInitReportType;
using korvo::GameReport;

class GameReportTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // The process id and the test name make the folder unique, so tests running at the same time
    // do not share a journal or a settings file.
    dir_ = fs::temp_directory_path() /
           ("korvo-report-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that was cut short may have left a folder of the same name, and its old
    // journal lines would upset the counts.
    fs::remove_all(dir_);
    engine::Application::SetPersistentDataPath(dir_);
    engine::Prefs::Open(dir_ / "prefs.db");
    // The subscription is stored in the fixture so that it lasts for the whole test, and records
    // arrive in the order of the calls.
    observer_ = sdk::EventJournal::AddObserver(
        [this](const sdk::JournalRecord& r) { records_.push_back(r); });
  }
  void TearDown() override {
    // The settings database lies in the folder, so it is closed before the folder is removed.
    engine::Prefs::Close();
    fs::remove_all(dir_);
  }

  // The records as written to the journal file, one parsed line each.
  std::vector<sdk::Json> FileRecords() const {
    // A file that does not exist simply gives an empty list, since the first getline already
    // fails.
    std::ifstream in(dir_ / "sdk-events.jsonl");
    std::vector<sdk::Json> out;
    for (std::string line; std::getline(in, line);) out.push_back(sdk::Json::parse(line));
    return out;
  }

  fs::path dir_;
  engine::Subscription observer_;
  std::vector<sdk::JournalRecord> records_;
};

struct InitCase {
  const char* label;
  NetworkReachability network;
  // Kept as a plain number so that a row can use a step without a name of its own, such as 42,
  // which is then logged by its number.
  int32_t id;
  std::optional<std::string> name;
  int32_t error;
  const char* logLine;
  const char* payload;
};

TEST_F(GameReportTest, StartUpStepsLogTheirLineAndSendTheirPayload) {
  // Only a positive error adds fields, and it fills both initresult and initerror: 1 and 2 appear
  // twice, while 0 and -3 leave both out. The network is "wifi" or "4G", and the field is missing
  // while offline. A null name becomes an empty text.
  const InitCase cases[] = {
      {"step 1 on wifi", NetworkReachability::ViaLocalAreaNetwork, 1, "启动游戏", 0,
       "[GameLog] ======GameInitReport:start - 1 - 启动游戏======",
       R"({"initid":1, "initname":"启动游戏", "network":"wifi"})"},
      {"sdk start failure on carrier data", NetworkReachability::ViaCarrierDataNetwork, 5,
       "sdk初始化失败", 1, "[GameLog] ======GameInitReport:init_sdk - 5 - sdk初始化失败======",
       R"({"initid":5, "initname":"sdk初始化失败", "initresult":1, "initerror":1, "network":"4G"})"},
      {"negative error while offline", NetworkReachability::NotReachable, 2, "开始加载服务器信息",
       -3, "[GameLog] ======GameInitReport:load_server - 2 - 开始加载服务器信息======",
       R"({"initid":2, "initname":"开始加载服务器信息"})"},
      {"unnamed step from the game logic, null name", NetworkReachability::ViaLocalAreaNetwork, 42,
       std::nullopt, 0, "[GameLog] ======GameInitReport:42 - 42 - ======",
       R"({"initid":42, "initname":"", "network":"wifi"})"},
      {"last named step", NetworkReachability::ViaLocalAreaNetwork, 30, "home", 2,
       "[GameLog] ======GameInitReport:home - 30 - home======",
       R"({"initid":30, "initname":"home", "initresult":2, "initerror":2, "network":"wifi"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    records_.clear();
    engine::Application::SetInternetReachability(c.network);
    engine::ConsoleCapture console;
    // The last argument must leave no trace: it is in neither the expected log line nor the
    // payload.
    GameReport::Instance().GameInitReport(static_cast<enGameInitReportType>(c.id), c.name, c.error,
                                          "ignored");
    EXPECT_TRUE(console.Has(engine::LogLevel::Info, c.logLine));
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].service, "OMAppLogService");
    EXPECT_EQ(records_[0].call, "OnEventV3");
    EXPECT_EQ(records_[0].args["label"], "zemira_game_init");
    // The payload is compared as text and not as parsed JSON, so the order of the keys and the
    // space after each comma count as well.
    EXPECT_EQ(records_[0].args["params"], c.payload);
  }
  // Clearing the records between rows empties only the memory, so the file still holds one line
  // for each row, in row order.
  auto written = FileRecords();
  ASSERT_EQ(written.size(), std::size(cases));
  EXPECT_EQ(written[1]["args"]["params"], cases[1].payload);
}

TEST_F(GameReportTest, GuideReportWithANullDescriptionSendsAnEmptyText) {
  engine::ConsoleCapture console;
  GameReport::Instance().GuideReport(7, std::nullopt);
  GameReport::Instance().GuideReport(8, "打开背包");
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] ======GuideReport:7 - ======"));
  EXPECT_TRUE(
      console.Has(engine::LogLevel::Info, "[GameLog] ======GuideReport:8 - 打开背包======"));
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_[0].args["label"], "zemira_game_guide");
  // The key stays in the payload with an empty value; a null description neither drops it nor
  // writes a JSON null.
  EXPECT_EQ(records_[0].args["params"], R"({"guideid":7, "guidedesc":""})");
  EXPECT_EQ(records_[1].args["params"], R"({"guideid":8, "guidedesc":"打开背包"})");
}

TEST_F(GameReportTest, SetLoginArgsWithoutALoginRecordLogsAndSendsNothing) {
  engine::ConsoleCapture console;
  GameReport::Instance().SetLoginArgs();  // no facade at all
  auto& sdkObject = engine::SceneObject::Create("Sdk");
  auto& facade = sdkObject.AddComponent<korvo::GameSdk>();
  // Drops anything recorded while the facade was added, so that the check for no records covers
  // only the next call.
  records_.clear();
  GameReport::Instance().SetLoginArgs();  // a facade, but nobody logged in
  EXPECT_TRUE(records_.empty());
  // One error comes from the call without a facade and one from the call with a facade but no
  // login record.
  EXPECT_EQ(console.Lines(engine::LogLevel::Error).size(), 2u);
  EXPECT_EQ(sdk::OMSDKCore::GetAppLogService().sdkOpenId(), "");

  // With a login record in place the same call sends two records, the open id first and then the
  // server id. The number 1024 goes out as the text "1024".
  facade.LoginArgs = std::make_shared<korvo::LoginUserArgs>();
  facade.LoginArgs->OpenID = "open-77";
  facade.LoginArgs->ServerID = 1024;
  GameReport::Instance().SetLoginArgs();
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_[0].call, "SetSdkOpenId");
  EXPECT_EQ(records_[0].args["openId"], "open-77");
  EXPECT_EQ(records_[1].call, "SetServerID");
  EXPECT_EQ(records_[1].args["serverId"], "1024");
}

TEST_F(GameReportTest, PassThroughsHandTheirValuesToTheSdkServices) {
  korvo::GameJsonData payload;
  payload.Set("k", "v");
  auto& report = GameReport::Instance();
  report.OnEvent("custom_a", payload);
  // The explicit string_view hands over JSON that is already text. It is sent unchanged, while the
  // object above is first written out as compact JSON.
  report.OnEvent("custom_b", std::string_view(R"({"raw":1})"));
  // A negative level is neither refused nor clamped. It is sent as the text "-5", whereas
  // OnEventUpdateLevel below sends its level as a number.
  report.SetUserLevel(-5);
  report.OnEventRegister();
  report.OnEventLogin();
  report.OnEventQuest("q9", "side", "寻宝", 2, true, "done");
  report.OnEventUpdateLevel(31);
  report.OnEventPurchase("pack", "月卡", "m1", 1, "alipay", "CNY", false, 30);

  std::vector<std::string> calls;
  for (const auto& r : records_) calls.push_back(r.service + "." + r.call);
  // Comparing the whole list checks the order and also that each call makes exactly one record,
  // which the indexes below depend on.
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "OMAppLogService.OnEventV3", "OMAppLogService.OnEventV3",
                "OMAppLogService.SetUserLevel", "OMGameReportService.OnEventRegister",
                "OMGameReportService.OnEventLogin", "OMGameReportService.OnEventQuest",
                "OMGameReportService.OnEventUpdateLevel", "OMGameReportService.OnEventPurchase"}));
  EXPECT_EQ(records_[0].args, (sdk::Json{{"label", "custom_a"}, {"params", R"({"k":"v"})"}}));
  EXPECT_EQ(records_[1].args, (sdk::Json{{"label", "custom_b"}, {"params", R"({"raw":1})"}}));
  EXPECT_EQ(records_[2].args["level"], "-5");
  // Register and login take no arguments here, so the method "default" and the success flag are
  // filled in on the way to the SDK.
  EXPECT_EQ(records_[3].args, (sdk::Json{{"method", "default"}, {"isSuccess", true}}));
  EXPECT_EQ(records_[4].args, (sdk::Json{{"method", "default"}, {"isSuccess", true}}));
  EXPECT_EQ(records_[5].args["questName"], "寻宝");
  EXPECT_EQ(records_[5].args["questNo"], 2);
  EXPECT_EQ(records_[6].args["level"], 31);
  EXPECT_EQ(records_[7].args["contentName"], "月卡");
  EXPECT_EQ(records_[7].args["isSuccess"], false);
  EXPECT_EQ(records_[7].args["currencyAmount"], 30);
}

}  // namespace
