// korvo-boot with the publisher facade against the scripted publisher SDK, on the sample package
// its own local server serves: how the SDK's start ends the boot or opens the gate, the game
// steps the script runs on the facade once the login scene runs, and analytics events that
// outlive a killed process and reach the development server's receiver once.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;

// A boot process is run with a JSON script that sets how the publisher SDK answers, and is then
// judged by its exit code, its output and the journal it leaves in the data folder. Boot does the
// whole round: it writes the script, starts the process, waits and collects everything into one
// result, whose helpers pick entries out of the journal. A test that must act while the process is
// alive spawns it directly and polls the journal instead. Passing the same data folder to two runs
// shows what the first one stored for the second.
struct BootRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<Json> journal;  // the data folder's SDK journal after the run

  // Journal lines of one call or fired handler.
  std::vector<Json> Lines(const std::string& service, const std::string& call) const {
    std::vector<Json> found;
    for (const Json& j : journal)
      if (j["service"] == service && j["call"] == call) found.push_back(j);
    return found;
  }
  // The start-up steps reported, as "id:name" (with "!error" when one was given).
  std::vector<std::string> Reports() const {
    std::vector<std::string> steps;
    // The event's params are a string that itself holds JSON, hence the second parse; events
    // without an initid are not start-up steps. An entry with initid 5, initname "sdk初始化失败" and
    // initerror 1 becomes "5:sdk初始化失败!1".
    for (const Json& j : Lines("OMAppLogService", "OnEventV3")) {
      Json p = Json::parse(j["args"]["params"].get<std::string>());
      if (!p.contains("initid")) continue;
      steps.push_back(
          std::to_string(p["initid"].get<int>()) + ":" + p["initname"].get<std::string>() +
          (p.contains("initerror") ? "!" + std::to_string(p["initerror"].get<int>()) : ""));
    }
    return steps;
  }
  std::string Describe() const { return "exit " + std::to_string(exitCode) + "\n" + out + err; }
};

// One JSON value is read per line, in the order written. A file that does not exist yet gives an
// empty list, which lets a test poll before the process has written anything.
std::vector<Json> ReadJournal(const fs::path& data) {
  std::vector<Json> lines;
  std::ifstream in(data / "sdk-events.jsonl");
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

class E2eBootSdkTest : public ::testing::Test {
 protected:
  std::vector<std::string> Argv(const std::string& script, const fs::path& data,
                                std::vector<std::string> extra) {
    const fs::path file = dir_ / ("script" + std::to_string(++scripts_) + ".json");
    // The temporary stream is closed at the end of this statement, so the script is completely on
    // disk before the process is started.
    std::ofstream(file) << script;
    std::vector<std::string> argv = {KORVO_BOOT_EXE, "--sdk",     "publisher",   "--sdk-script",
                                     file.string(),  "--data",    data.string(), "--answer",
                                     "ok",           "--timeout", "30"};
    // Extra arguments go last, after the fixed ones that every run gets.
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  bool Spawn(testsupport::ChildProcess& child, std::vector<std::string> argv) {
    testsupport::ChildOptions o;
    o.argv = std::move(argv);
    // The counter is raised here and reused for the error file, so both outputs of a run share a
    // number, such as run1.out and run1.err, and no later run overwrites them.
    o.stdoutFile = dir_ / ("run" + std::to_string(++runs_) + ".out");
    o.stderrFile = dir_ / ("run" + std::to_string(runs_) + ".err");
    std::string error;
    const bool ok = child.Spawn(o, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  BootRun Boot(const std::string& script, const fs::path& data,
               std::vector<std::string> extra = {}) {
    BootRun r;
    testsupport::ChildProcess child;
    // A process that could not be started leaves the exit code at -1, a value none of the tests
    // expects.
    if (!Spawn(child, Argv(script, data, std::move(extra)))) return r;
    // The process is given a limit of 30 seconds of its own, so this longer wait is the fallback
    // for one that does not end by itself; it is stopped before its output is read.
    if (!child.Wait(std::chrono::seconds(60))) child.Stop();
    r.exitCode = child.ExitCode();
    r.out = child.Stdout();
    r.err = child.Stderr();
    r.journal = ReadJournal(data);
    return r;
  }

  testsupport::TempDir dir_{"korvo-e2e-sdk"};
  int scripts_ = 0;
  int runs_ = 0;
};

TEST_F(E2eBootSdkTest, AScriptThatCannotBeUsedStopsTheRunBeforeTheBootWithItsReason) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"init":{"result":"later"}})", "init \"result\" is not one of ok, fail"},
      {R"({"game":[{"call":"Dance"}]})", "game[0] calls an unknown \"Dance\""},
      {"{", "the script is not JSON"},
  };
  for (auto [script, why] : cases) {
    SCOPED_TRACE(script);
    BootRun r = Boot(script, dir_ / "data-bad");
    // Exit code 2 sets a rejected script apart from a boot that ran and failed, which gives 1.
    EXPECT_EQ(r.exitCode, 2) << r.Describe();
    EXPECT_THAT(r.err, HasSubstr(why));
    // The boot's "version service" output must be absent, which shows that the script was refused
    // before the boot began.
    EXPECT_THAT(r.out, Not(HasSubstr("version service")));
  }
}

TEST_F(E2eBootSdkTest, AFailedSdkStartShowsTheErrorDialogAndStopsTheBoot) {
  BootRun r = Boot(R"({"init":{"frames":3,"result":"fail","code":1001,"message":"网络错误"}})",
                   dir_ / "data");
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr("错误"));
  EXPECT_THAT(r.out, HasSubstr("sdk初始化失败：网络错误"));
  EXPECT_THAT(r.out, Not(HasSubstr("login scene running")));
  EXPECT_THAT(r.err, HasSubstr("Init Fail errCode = 1001, errMessage = 网络错误"));
  EXPECT_EQ(r.Lines("OMSDKCore", "InitFail").size(), 1u);
  const auto steps = r.Reports();
  // Success and failure of the SDK start share step 5, so the name and the error suffix have to be
  // compared too, not just the number.
  EXPECT_NE(std::find(steps.begin(), steps.end(), "5:sdk初始化失败!1"), steps.end());
  EXPECT_EQ(std::find(steps.begin(), steps.end(), "6:sdk初始化结束"), steps.end());  // gate shut
}

TEST_F(E2eBootSdkTest, AStartedSdkOpensTheGateAndItsDeviceIdIsSentByTheNextStart) {
  const fs::path data = dir_ / "data";
  BootRun first = Boot(R"({"init":{"frames":2,"DeviceID":"om-dev-42","InstallID":"i-1"}})", data);
  EXPECT_EQ(first.exitCode, 0) << first.Describe();
  EXPECT_THAT(first.out, HasSubstr("korvo-boot: login scene running"));
  const auto steps = first.Reports();
  for (const char* want : {"1:开始游戏", "5:sdk初始化成功", "6:sdk初始化结束"})
    EXPECT_NE(std::find(steps.begin(), steps.end(), want), steps.end()) << want;

  // The second script is empty and names no device, so the id in the request can only come from
  // what the first run stored in the shared data folder.
  BootRun second = Boot("{}", data, {"--verbose"});
  EXPECT_EQ(second.exitCode, 0) << second.Describe();
  EXPECT_THAT(second.err, HasSubstr("&device=om-dev-42"));
}

TEST_F(E2eBootSdkTest, GameStepsLogInInEveryModeAndWatchAnAdToItsReward) {
  // The login entries answer the login calls in order, with SwitchAccount taking its turn among
  // them: the first two Login calls get o-1 and o-2, SwitchAccount gets o-3, the next Login o-4,
  // and the last one fails with code 7. Adding or removing a call in "game" shifts every answer
  // after it.
  BootRun r = Boot(R"({
    "login":[{"mode":1,"user":{"OpenID":"o-1"}},{"mode":2,"box":true,"user":{"OpenID":"o-2"}},
             {"mode":3,"user":{"OpenID":"o-3"}},{"mode":4,"user":{"OpenID":"o-4"}},
             {"mode":1,"result":"fail","code":7,"message":"取消登录"}],
    "realName":[{"on":"login","result":"fail","code":3,"message":"未实名"}],
    "game":[{"call":"Login"},{"call":"Login"},{"call":"SwitchAccount"},{"call":"Login"},
            {"call":"Login"},
            {"call":"LoadAD","rewardName":"gold","rewardAmount":50},
            {"call":"LoadAD","rewardName":"again","rewardAmount":1},
            {"call":"ShowAD","frames":20},{"call":"DestroyAD"}]})",
                   dir_ / "data");
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr("korvo-boot: game steps done"));
  // Modes 1 to 3 raise their own event; mode 4 raises none but still sets the record.
  for (const char* line :
       {"korvo-boot: sdk: onLoginSuccess OpenID=o-1 Dept=vesk", "korvo-boot: sdk: onLoginBoxPop",
        "korvo-boot: sdk: onVisitorBindSuccess OpenID=o-2 Dept=vesk",
        "korvo-boot: sdk: onSwitchAccountSuccess OpenID=o-3 Dept=vesk",
        "korvo-boot: sdk: onLoginFail 7 取消登录", "korvo-boot: toast: 防沉迷认证失败：未实名",
        "korvo-boot: game: LoadAD -> true", "korvo-boot: sdk: LoadAD loaded true OnRewardAdCached",
        "korvo-boot: game: LoadAD -> false", "korvo-boot: sdk: ShowAD playEnd true 50 gold",
        "korvo-boot: game: DestroyAD -> true"})
    EXPECT_THAT(r.out, HasSubstr(line)) << line;
  EXPECT_THAT(r.out, Not(HasSubstr("OpenID=o-4")));
  std::vector<std::string> openIds;
  for (const Json& j : r.Lines("OMAppLogService", "SetSdkOpenId"))
    openIds.push_back(j["args"]["openId"]);
  // Four ids for five calls: the mode 4 login is recorded although it raised no event, and the
  // failed one adds nothing.
  EXPECT_EQ(openIds, (std::vector<std::string>{"o-1", "o-2", "o-3", "o-4"}));
  // The ad was asked for by the last login's user... which the failed login cleared.
  auto loads = r.Lines("OMAbsRewardVideoAd", "LoadRewardAd");
  ASSERT_EQ(loads.size(), 1u);  // the second LoadAD never reached the SDK
  EXPECT_EQ(loads[0]["args"]["userID"], "develop");
  EXPECT_EQ(loads[0]["args"]["android_AdId"], "476018325");
  // Each stage of the ad must be reported once, from loading through the reward to closing; a
  // repeated OnRewardAdVerify would fail here.
  for (const char* fired : {"OnAdLoaded", "OnRewardAdCached", "OnAdShow", "OnVideoComplete",
                            "OnRewardAdVerify", "OnAdClose"})
    EXPECT_EQ(r.Lines("OMAbsRewardVideoAd", fired).size(), 1u) << fired;
  EXPECT_THAT(r.err, Not(HasSubstr("Token")));
}

TEST_F(E2eBootSdkTest, TheAntiAddictionStopShowsItsDialogAndQuits) {
  BootRun r = Boot(R"({"realName":[{"on":"init","frames":1,"result":"stop"}]})", dir_ / "data");
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  // The exit code is 1 for a failed boot as well, so this line is what shows that the app quit.
  EXPECT_THAT(r.err, HasSubstr("the app quit"));
  EXPECT_THAT(r.out, HasSubstr("防沉迷认证"));
  EXPECT_THAT(r.out, HasSubstr("当前状态不能继续游戏！"));
  EXPECT_EQ(r.Lines("OMAbsRealName", "AntiAddictionCallback").size(), 1u);
  const auto steps = r.Reports();
  EXPECT_NE(std::find(steps.begin(), steps.end(), "4:防沉迷限制游戏"), steps.end());
}

TEST_F(E2eBootSdkTest, TrackedEventsSurviveAKilledProcessAndArePostedOnceByTheNextStart) {
  const fs::path data = dir_ / "data";
  // Only the event receiver of this server is used. The boot is given no server address and serves
  // its sample package itself.
  korvo::devserver::VersionServer receiver;
  std::string error;
  ASSERT_TRUE(receiver.Start(&error)) << error;

  // The first run's receiver does not answer (nothing listens on port 1): it tracks, then is
  // killed while it holds the events.
  testsupport::ChildProcess child;
  // Hold is the last step so that the process is still there to be killed once the three events
  // are tracked.
  ASSERT_TRUE(Spawn(child, Argv(R"({"game":[
      {"call":"tk_login","openid":"o-1","properties":{"server":7}},
      {"call":"tk_track","event":"enter","properties":{"map":1}},
      {"call":"tk_track","event":"fight","properties":null},
      {"call":"tk_track","event":"leave","properties":{}},
      {"call":"Hold"}]})",
                                data, {"--analytics-url", "http://127.0.0.1:1/receiver"})));
  std::vector<std::string> tracked;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The whole journal is read again on each pass and the list cleared first, so no id is counted
  // twice. Only events marked as stored count, because those are the ones expected to survive the
  // kill. The loop also ends after 30 seconds or when the process exits, and the assert below then
  // reports it.
  while (tracked.size() < 3 && std::chrono::steady_clock::now() < deadline && child.Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tracked.clear();
    for (const Json& j : ReadJournal(data))
      if (j["service"] == "AnalyticsSDK" && j["call"] == "Track" && j["args"]["stored"] == true)
        tracked.push_back(j["args"]["event_id"]);
  }
  ASSERT_EQ(tracked.size(), 3u) << child.Stdout() << child.Stderr();
  ASSERT_TRUE(child.Signal(SIGKILL));
  ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
  EXPECT_EQ(child.TermSignal(), SIGKILL);
  // Nothing may have arrived yet, so whatever is received later was sent by the second process.
  EXPECT_TRUE(receiver.Receiver().Batches().empty());

  BootRun next = Boot(R"({"game":[{"call":"FlushAnalytics"}]})", data,
                      {"--analytics-url", receiver.ReceiverUrl()});
  EXPECT_EQ(next.exitCode, 0) << next.Describe();
  EXPECT_THAT(next.out, HasSubstr("korvo-boot: game: analytics flushed"));
  std::vector<std::string> received;
  for (const Json& e : receiver.Receiver().Events()) received.push_back(e["event_id"]);
  // Equal lists mean the same ids in the same order, with none lost and none added by the second
  // run.
  EXPECT_EQ(received, tracked);
  EXPECT_EQ(receiver.Receiver().Duplicates(), 0u);
  const Json first = receiver.Receiver().Events()[0];
  EXPECT_EQ(first["event"], "enter");
  EXPECT_EQ(first["account_id"], "o-1");
  // The server property was given to tk_login and the map property to the event itself; the posted
  // event carries both.
  EXPECT_EQ(first["properties"], (Json{{"server", 7}, {"map", 1}}));
  EXPECT_EQ(receiver.Receiver().Batches()[0]["app_id"], "3c07d2b9e4615f08c2d7b3e9016a4c5d");
}

}  // namespace
