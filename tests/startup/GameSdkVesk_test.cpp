// The publisher facade against the scripted publisher SDK: its start, the account and real-name
// handlers, reward ads, feedback and privacy windows, and the analytics variant it builds on.

#include "startup/GameSdkVesk.h"
#include "startup/Updater.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/LocalDataMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/sdk/EventJournal.h"
#include "platform/sdk/SdkScript.h"
#include "platform/ui/Text.h"
#include "startup/MessageBox.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StepUntil.h"

namespace {

namespace fs = std::filesystem;
using korvo::GameSdk;
using korvo::GameSdkThinking;
using korvo::GameSdkVesk;
using sdk::Json;

// Answers every version request with a usable record.
class VersionService {
 public:
  // The port is bound before the thread starts, so Url() names the right port as soon as the
  // constructor returns. The route matches any path, so the tests here do not depend on the query
  // the facade builds.
  VersionService() {
    server_.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version":"1.0.0","cdn":"http://cdn.test/"})", "application/json");
    });
    // One request per connection: stop() then has no idle kept-alive connection to wait for.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~VersionService() {
    // stop() makes the listening call on the other thread return. Joining first would block
    // forever, and destroying the thread unjoined would end the process.
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v.php"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// The texts of the newest shown dialog, and whether it has a completion handler.
std::vector<std::string> NewestDialog(bool* hasHandler = nullptr) {
  std::vector<std::string> texts;
  const auto& shown = korvo::MessageBox::showed();
  // No dialog, or one whose object is already gone, gives an empty list and leaves *hasHandler
  // unwritten. Callers therefore preset the flag to the opposite of what they expect.
  if (shown.empty() || !shown.back()->sceneObject()) return texts;
  for (ui::Text* t : shown.back()->sceneObject()->GetComponentsInChildren<ui::Text>(true))
    texts.push_back(t->text());
  if (hasHandler) *hasHandler = !shown.back()->onComplete.Empty();
  return texts;
}

// Order and extra texts do not matter, so a match does not tell which button carries which text.
// An empty dialog fails on the first wanted text.
bool Holds(const std::vector<std::string>& texts, std::initializer_list<const char*> want) {
  for (const char* w : want)
    if (std::find(texts.begin(), texts.end(), w) == texts.end()) return false;
  return true;
}

class TestVesk : public GameSdkVesk {
 public:
  using GameSdkVesk::setInitEnd;
};

class GameSdkVeskTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate processes
    // from sharing a settings database.
    dir_ = fs::temp_directory_path() /
           ("korvo-vesk-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Skipped during Restart(), so the second start opens the prefs.db the first one left.
    if (!keep_) fs::remove_all(dir_);
    engine::Application::SetPersistentDataPath(dir_);
    engine::Application::SetVersion("1.0.0");
    engine::Application::SetStreamingAssetsPath(fs::path(KORVO_SOURCE_DIR) / "content/builtin");
    engine::Prefs::Open(dir_ / "prefs.db");
    engine::SystemInfo::SetDeviceUniqueIdentifier("machine-1");
    observer_ = sdk::EventJournal::AddObserver([this](const sdk::JournalRecord& r) {
      journal_.push_back(r);
      // The "params" argument is JSON text inside the JSON record, so it is parsed a second time.
      // Id 5 with the name "sdk初始化失败" and error 1 becomes "5:sdk初始化失败!1"; without an error the "!"
      // part is absent.
      if (r.call == "OnEventV3") {
        auto p = Json::parse(r.args["params"].get<std::string>());
        reports_.push_back(
            std::to_string(p["initid"].get<int>()) + ":" + p["initname"].get<std::string>() +
            (p.contains("initerror") ? "!" + std::to_string(p["initerror"].get<int>()) : ""));
      }
    });
  }
  void TearDown() override {
    // The settings database lies inside dir_, so it is closed before the directory is removed.
    engine::Prefs::Close();
    if (!keep_) fs::remove_all(dir_);
  }
  void Restart() {
    // Set before TearDown() and SetUp(), since both would otherwise delete the directory. It is
    // reset afterwards so that the final TearDown() cleans up as usual.
    keep_ = true;
    TearDown();
    RestartContext();
    SetUp();
    keep_ = false;
    // Cleared after SetUp(), so later counts concern the second start alone.
    journal_.clear();
    reports_.clear();
  }

  void UseScript(const std::string& text) {
    auto script = sdk::Script::ParseText(text);
    ASSERT_TRUE(script) << script.error();
    sdk::SdkScript::Use(script.value());
  }
  TestVesk& MakeFacade(bool debug) {
    auto& f = engine::SceneObject::Create("GameSdk").AddComponent<TestVesk>();
    f.IsDebug = debug;
    f.ServerUrl = server_.Url();
    return f;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine::Engine::Step(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  bool StepUntil(const std::function<bool()>& done) {
    return korvo::test::StepUntil(done, std::chrono::seconds(10));
  }
  // The started facade, ready (the 200 ms wait over) and with the version record.
  TestVesk& Started() {
    auto& f = MakeFacade(false);
    f.InitSdk();
    EXPECT_TRUE(StepUntil([&] { return f.SdkInitEnd && !f.ServerVersionInfo.IsNull(); }));
    journal_.clear();
    return f;
  }
  size_t Calls(const std::string& service, const std::string& call) const {
    return static_cast<size_t>(std::count_if(journal_.begin(), journal_.end(), [&](auto& r) {
      return !r.fired && r.service == service && r.call == call;
    }));
  }

  fs::path dir_;
  // True just while Restart() is running.
  bool keep_ = false;
  VersionService server_;
  engine::Subscription observer_;
  // Every journal record since the last clear, calls and fired events alike, in order of arrival.
  std::vector<sdk::JournalRecord> journal_;
  // The start reports as "id:name", with "!error" added when the report carries an error number.
  std::vector<std::string> reports_;
};

TEST_F(GameSdkVeskTest, InDebugModeOnlyTheVersionRequestRunsAndLoginRefuses) {
  auto& f = MakeFacade(true);
  engine::ConsoleCapture console;
  f.InitSdk();
  EXPECT_TRUE(f.SdkInitEnd);
  EXPECT_FALSE(f.Login());
  EXPECT_FALSE(f.SwitchAccount());
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[GameLog] ======GameInitReport:start - 1 - 开始游戏======"));
  ASSERT_TRUE(StepUntil([&] { return !f.ServerVersionInfo.IsNull(); }));
  EXPECT_EQ(reports_, (std::vector<std::string>{"1:启动游戏", "1:开始游戏", "2:开始加载服务器信息",
                                                "3:加载服务器信息结束"}));
  EXPECT_EQ(Calls("OMSDKCore", "Init"), 0u);
  EXPECT_TRUE(GameSdkThinking::Instance().Get() == &f);

  // Ads still go to the SDK, which was never started: the load fails, for the user "develop".
  std::vector<std::string> loaded;
  EXPECT_TRUE(f.LoadAD("gold", 5, "k", "x", [&](bool ok, const std::string& text) {
    loaded.push_back((ok ? "T:" : "F:") + text);
  }));
  Frames(3);
  EXPECT_EQ(loaded, std::vector<std::string>{"F:-1-OMSDK is not initialized"});
  auto load = std::find_if(journal_.begin(), journal_.end(),
                           [](auto& r) { return r.call == "LoadRewardAd"; });
  ASSERT_NE(load, journal_.end());
  EXPECT_EQ(load->args["userID"], "develop");
  EXPECT_EQ(load->args["android_AdId"], "476018325");
  EXPECT_EQ(load->args["ios_AdId"], "476018614");
  EXPECT_EQ(load->args["expectedImageSize"], (Json{1080, 1920}));
  EXPECT_EQ(load->args["videoPlayOrientation"], 1);
  EXPECT_EQ(load->args["isPopDownLoadWindow"], false);
  EXPECT_EQ(load->args["mediaExtraKey"], "k");
  EXPECT_EQ(load->args["mediaExtra"], "x");
  // The feedback window and the privacy window: asked for, answered as the SDK would.
  engine::ConsoleCapture later;
  EXPECT_TRUE(f.OpenUserFeedback());
  EXPECT_TRUE(f.OpenPersonalPrivacySettingsWindow());
  Frames(3);
  EXPECT_TRUE(later.Has(engine::LogLevel::Info,
                        "[GameLog] 反馈系统打开失败: code=-1,msg=OMSDK is not initialized"));
}

TEST_F(GameSdkVeskTest, ASuccessfulStartStoresTheIdsAndTheNextStartSendsTheDeviceId) {
  // The reply is held back two frames, which lets the test look at the state between the call and
  // its answer.
  UseScript(R"({"init":{"frames":2,"DeviceID":"om-dev-1","InstallID":"inst",
                        "KaID":"ka","UserUniqueID":"uu"}})");
  engine::ConsoleCapture console;
  auto& f = MakeFacade(false);
  f.InitSdk();
  // Still waiting for the SDK's reply, and the 200 ms wait follows after that.
  EXPECT_FALSE(f.SdkInitEnd);
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] OMSDKCore.Init()"));
  ASSERT_TRUE(StepUntil([&] { return f.SdkInitEnd; }));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[GameLog] deviceID = om-dev-1--installID =  inst--kaID = ka"
                          "--userUniqueID=uu"));
  EXPECT_NE(std::find(reports_.begin(), reports_.end(), "5:sdk初始化成功"), reports_.end());
  // The ids end up in two places, the info member and SdkInfo. The stored device id is a third
  // copy, meant to outlive the process.
  EXPECT_EQ(f.info.InstallID, "inst");
  EXPECT_EQ(f.SdkInfo.DeviceID, "om-dev-1");
  EXPECT_EQ(f.SdkInfo.InstallID, "inst");
  EXPECT_EQ(f.SdkInfo.KaID, "ka");
  EXPECT_EQ(f.SdkInfo.UserUniqueID, "uu");
  // The same key is read when a facade is created, so this value is what the facade made after
  // Restart() starts with.
  EXPECT_EQ(korvo::LocalDataMgr::GetString("__device_id__", ""), "om-dev-1");
  // Analytics started at once with the app id and the default receiver.
  ASSERT_TRUE(sdk::AnalyticsSdk::IsStarted());
  auto start = std::find_if(journal_.begin(), journal_.end(), [](auto& r) {
    return r.service == "AnalyticsSDK" && r.call == "Start";
  });
  ASSERT_NE(start, journal_.end());
  EXPECT_EQ(start->args["appId"], "3c07d2b9e4615f08c2d7b3e9016a4c5d");
  EXPECT_EQ(start->args["serverUrl"], "https://receiver.invalid");

  // The data directory survives, while the engine context is rebuilt and the recorded calls are
  // dropped.
  Restart();
  // InitSdk() is not called on this one: the stored id is already in SdkInfo once the component
  // exists.
  auto& next = MakeFacade(true);
  EXPECT_EQ(next.SdkInfo.DeviceID, "om-dev-1");
}

TEST_F(GameSdkVeskTest, AFailedStartReportsShowsTheErrorDialogAndNeverRaisesTheReadySignal) {
  UseScript(R"({"init":{"result":"fail","code":1001,"message":"网络错误"}})");
  engine::ConsoleCapture console;
  auto& f = MakeFacade(false);
  auto& updater = engine::SceneObject::Create("Updater").AddComponent<korvo::Updater>();
  EXPECT_FALSE(f.Login());  // no account object before the SDK's hooks are set
  f.InitSdk();
  ASSERT_TRUE(StepUntil([&] { return !NewestDialog().empty(); }));
  Frames(30);
  bool handler = true;
  EXPECT_TRUE(Holds(NewestDialog(&handler), {"错误", "sdk初始化失败：网络错误", "取消", "确认"}));
  EXPECT_FALSE(handler);
  EXPECT_TRUE(console.Has(engine::LogLevel::Error,
                          "<color=#db4259>[Error]</color> Init Fail errCode = 1001, errMessage = "
                          "网络错误"));
  EXPECT_NE(std::find(reports_.begin(), reports_.end(), "5:sdk初始化失败!1"), reports_.end());
  EXPECT_FALSE(f.SdkInitEnd);
  EXPECT_FALSE(sdk::AnalyticsSdk::IsStarted());
  // The boot ends there, and says why.
  EXPECT_EQ(updater.bootState().Phase(), korvo::BootPhase::Failed);
  EXPECT_EQ(updater.bootState().Result().reason, "Init Fail errCode = 1001, errMessage = 网络错误");
}

TEST_F(GameSdkVeskTest, LoginOutcomesRaiseTheHandlerOfTheirModeAndKeepOrClearTheRecord) {
  // Each Login() takes the next entry, so the order here must match the rows of the expected
  // table. Modes 1, 2 and 3 lead to the login, visitor bind and switch handlers; mode 4 has no
  // handler of its own.
  UseScript(R"({"login":[
      {"mode":1,"user":{"OpenID":"o1","Token":"t1"}},
      {"mode":2,"user":{"OpenID":"o2"}},
      {"mode":3,"user":{"OpenID":"o3"}},
      {"mode":4,"user":{"OpenID":"o4"}},
      {"mode":1,"result":"fail","code":11,"message":"m1"},
      {"mode":2,"result":"fail","code":12,"message":"m2"},
      {"mode":3,"result":"fail","code":13,"message":"m3"},
      {"box":true,"mode":1,"user":{"OpenID":"o5"}}]})");
  auto& f = Started();
  std::vector<std::string> seen;
  // The name is captured by value, since the lambda's parameter is gone by the time a handler
  // runs. Dept is recorded too: it comes out as "vesk" although the script gives no such value.
  auto ok = [&](const char* name) {
    return [&seen, name](const std::shared_ptr<korvo::LoginUserArgs>& a) {
      seen.push_back(std::string(name) + " " + a->OpenID + " " + a->Dept);
    };
  };
  // Code and message are joined without a separator, so code 11 with message "m1" reads "11m1".
  auto fail = [&](const char* name) {
    return [&seen, name](int32_t code, const std::string& m) {
      seen.push_back(std::string(name) + " " + std::to_string(code) + m);
    };
  };
  f.onLoginSuccess = ok("login");
  f.onVisitorBindSuccess = ok("bind");
  f.onSwitchAccountSuccess = ok("switch");
  f.onLoginFail = fail("login-fail");
  f.onVisitorBindFail = fail("bind-fail");
  f.onSwitchAccountFail = fail("switch-fail");
  f.onLoginBoxPop = [&] { seen.push_back("box"); };

  // The rows build on one another, because the login record carries over. Mode 4 raises nothing
  // yet replaces o3 with o4, and the failure after it empties the record again.
  const struct {
    const char* seen;    // empty: no event
    const char* openId;  // the login record after it; empty: none
  } expected[] = {{"login o1 vesk", "o1"},  {"bind o2 vesk", "o2"},
                  {"switch o3 vesk", "o3"}, {"", "o4"},
                  {"login-fail 11m1", ""},  {"bind-fail 12m2", ""},
                  {"switch-fail 13m3", ""}, {"box|login o5 vesk", "o5"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.seen);
    // Both lists are cleared per login, so each row sees its own events and the call count below
    // is 0 or 1.
    seen.clear();
    journal_.clear();
    EXPECT_TRUE(f.Login());
    Frames(4);
    std::string joined;
    // Several events of one login are joined in order: the last row expects the login box before
    // the success, as "box|login o5 vesk".
    for (const auto& s : seen) joined += (joined.empty() ? "" : "|") + s;
    EXPECT_EQ(joined, e.seen);
    // A missing record reads as an empty string, so one column of the table can state both cases.
    EXPECT_EQ(f.LoginArgs ? f.LoginArgs->OpenID : "", e.openId);
    // A success hands the open id to the event log, whatever its mode.
    EXPECT_EQ(Calls("OMAppLogService", "SetSdkOpenId"), std::string(e.openId).empty() ? 0u : 1u);
  }
  EXPECT_TRUE(f.SwitchAccount());
  // Counted without running a frame, so the account service is called inside SwitchAccount().
  EXPECT_EQ(Calls("OMAndroidAccount", "SwitchAccount"), 1u);
}

TEST_F(GameSdkVeskTest, RealNameDecisionsLogSetTheAdultFlagToastAndStopTheGame) {
  // One decision is used up per login, in this order. No login entries are given, so the logins
  // themselves run on the script's defaults.
  UseScript(R"({"realName":[{"on":"login","result":"adult"},
                            {"on":"login","result":"fail","code":3,"message":"未实名"},
                            {"on":"login","result":"stop"}]})");
  auto& f = Started();
  EXPECT_FALSE(f.SdkInfo.IsAdult);
  std::vector<std::string> toasts;
  // Set before the first login, so a toast shown for the adult decision would also be caught; the
  // list below must hold the failure alone.
  f.onShowToast = [&](const std::string& s) { toasts.push_back(s); };
  engine::ConsoleCapture console;
  f.Login();
  Frames(4);
  EXPECT_TRUE(f.SdkInfo.IsAdult);
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[GameLog] OMAbsRealName.GlobalRealNameSuccessCallback True"));
  f.Login();
  Frames(4);
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[GameLog] OMAbsRealName.GlobalRealNameFailCallback 3未实名"));
  EXPECT_EQ(toasts, std::vector<std::string>{"防沉迷认证失败：未实名"});

  // Checked before the third login, so that the stop decision is what ends the game and not one of
  // the two earlier ones.
  EXPECT_FALSE(engine::Application::IsQuitting());
  f.Login();
  Frames(4);
  EXPECT_TRUE(
      console.Has(engine::LogLevel::Info, "[GameLog] OMAbsRealName.AntiAddictionCallback "));
  EXPECT_EQ(reports_.back(), "4:防沉迷限制游戏");
  // This dialog has a completion handler, so the flag is preset to false, the reverse of the
  // failed start's test.
  bool handler = false;
  EXPECT_TRUE(
      Holds(NewestDialog(&handler), {"防沉迷认证", "当前状态不能继续游戏！", "确定", "取消"}));
  EXPECT_TRUE(handler);
  EXPECT_TRUE(engine::Application::IsQuitting());  // at once, without waiting for a choice
}

TEST_F(GameSdkVeskTest, ARewardAdLoadsCachesShowsVerifiesAndASecondLoadIsRefused) {
  // The first ad loads after one frame and is cached one frame later; the second load fails with
  // code 40001.
  UseScript(
      R"({"ads":[{"frames":1,"cacheFrames":1},{"load":"fail","code":40001,"message":"无广告"}]})");
  auto& f = Started();
  f.LoginArgs = std::make_shared<korvo::LoginUserArgs>();
  // Filled in by hand, which gives the ad request a user id without going through a login.
  f.LoginArgs->OpenID = "open-7";
  engine::ConsoleCapture console;
  std::vector<std::string> seen;
  auto loaded = [&](bool ok, const std::string& text) {
    seen.push_back((ok ? "T:" : "F:") + text);
  };
  EXPECT_TRUE(f.LoadAD("gold", 50, "key", "extra", loaded));
  EXPECT_TRUE(f._rewardVideoAd);  // made before LoadAD returns
  // The tracking permission answers before LoadAD() returns, which is why the ad object can exist
  // already on the line above.
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] idfa info:True-ok"));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] LoadAD:gold"));
  EXPECT_FALSE(f.LoadAD("other", 1, "", "", loaded));  // one ad at a time, no callback
  Frames(4);
  // One entry after four frames shows two things: loading alone is just logged and the callback
  // waits for the cached ad, and the refused second request did not call it.
  EXPECT_EQ(seen, std::vector<std::string>{"T:OnRewardAdCached"});
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] LoadAD:激励视频广告加载成功：gold"));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] LoadAD:激励视频广告缓存成功：gold"));

  std::vector<std::string> ended;
  // The amount and the name are those given to LoadAD(), 50 and "gold"; ShowAD() itself takes
  // neither.
  EXPECT_TRUE(f.ShowAD([&](bool ok, float amount, const std::string& name) {
    ended.push_back((ok ? "T:" : "F:") + std::to_string(static_cast<int>(amount)) + ":" + name);
  }));
  // Checked before any frame runs: ShowAD() sets the location switch itself, not one of the ad's
  // later events.
  EXPECT_EQ(Calls("OMMediationAdService", "SetLocationPermissionSwitch"), 1u);
  Frames(8);
  EXPECT_EQ(ended, std::vector<std::string>{"T:50:gold"});
  for (const char* line : {"[GameLog] ShowAD:OnRewardAdVerify_InteractionTrue 50 gold",
                           "[GameLog] LoadAD:OnAdShow_Interactiongold",
                           "[GameLog] LoadAD:OnVideoComplete_Interactiongold",
                           "[GameLog] LoadAD:OnAdClose_Interactiongold"})
    EXPECT_TRUE(console.Has(engine::LogLevel::Info, line)) << line;
  auto load = std::find_if(journal_.begin(), journal_.end(),
                           [](auto& r) { return r.call == "LoadRewardAd"; });
  ASSERT_NE(load, journal_.end());
  EXPECT_EQ(load->args["userID"], "open-7");

  // The first call disposes of the held ad, the second finds none. With nothing held, ShowAD()
  // refuses as well, and a null callback does no harm there.
  EXPECT_TRUE(f.DestroyAD());
  EXPECT_FALSE(f.DestroyAD());
  EXPECT_FALSE(f.ShowAD(nullptr));
  seen.clear();
  // Accepted again, because DestroyAD() cleared the ad that blocked the second request above.
  EXPECT_TRUE(f.LoadAD("gem", 2, "", "", loaded));
  Frames(3);
  EXPECT_EQ(seen, std::vector<std::string>{"F:40001-无广告"});
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] LoadAD:OnLoadErrorgem:40001-无广告"));

  // The facade's destruction disposes of the ad it holds.
  engine::DestroyImmediate(f.Object());
  // One disposal comes from DestroyAD(), the other from the facade's end. A failed load still
  // leaves its ad object with the facade, so "gem" is disposed of too.
  EXPECT_EQ(Calls("OMAbsRewardVideoAd", "Dispose"), 2u);
}

TEST_F(GameSdkVeskTest, ASecondInitSdkStartsTheSdkAgainButNotAnotherAnalyticsClient) {
  auto& f = Started();
  f.InitSdk();  // the agreement accepted again
  ASSERT_TRUE(StepUntil([&] {
    return std::count_if(journal_.begin(), journal_.end(),
                         [](auto& r) { return r.call == "InitSuccess"; }) == 1;
  }));
  Frames(30);
  EXPECT_EQ(Calls("OMSDKCore", "Init"), 1u);
  EXPECT_EQ(Calls("AnalyticsSDK", "Start"), 0u);
  int clients = 0;
  for (auto* c : engine::FindObjectsOfType<sdk::AnalyticsClient>(true)) clients += c != nullptr;
  EXPECT_EQ(clients, 1);
  EXPECT_TRUE(GameSdkThinking::Instance().Get() == &f);

  // Both starts added privacy-window handlers: each window event logs twice.
  engine::ConsoleCapture console;
  EXPECT_TRUE(f.OpenPersonalPrivacySettingsWindow());
  Frames(4);
  const auto lines = console.Lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "[GameLog] Personal Privacy Setting window did open"),
      2);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "[GameLog] Personal Privacy Setting window did close"),
      2);
}

TEST_F(GameSdkVeskTest, FeedbackWindowLogsItsOutcomeAndRestoresAutoRotation) {
  // The window opens, closes after two frames and reports that the user's feedback was not sent,
  // which separates the open outcome from the feedback outcome in the log.
  UseScript(R"({"feedback":{"closeFrames":2,"success":false}})");
  auto& f = Started();
  engine::ConsoleCapture console;
  EXPECT_TRUE(f.OpenUserFeedback());
  Frames(5);
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] 反馈系统打开成功"));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] 反馈系统关闭,用户反馈成功: False"));
  EXPECT_EQ(engine::Application::screenOrientation(), engine::ScreenOrientation::AutoRotation);
}

TEST_F(GameSdkVeskTest, AnalyticsCallsFollowTheSwitch) {
  auto& f = Started();
  journal_.clear();
  engine::ConsoleCapture console;
  f.tk_login("open-1", Json{{"vip", 3}});
  f.tk_track("enter", Json{{"map", 1}});
  f.th_logout();
  // Asked for after the logout, yet it must equal the id logged at login, so logging out leaves
  // the distinct id as it was.
  const std::string distinct = f.tk_getDistinctId();
  EXPECT_EQ(distinct.size(), 32u);
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[GameLog] GameSdkTinking loin openid:open-1"
                          " distinctId:" +
                              distinct + " deviceid:machine-1"));
  // The login's properties become super properties. They are not an event, so the one queued item
  // below is the "enter" track.
  EXPECT_EQ(Calls("AnalyticsSDK", "SetSuperProperties"), 1u);
  EXPECT_EQ(sdk::AnalyticsSdk::Queued(), 1u);

  f.tk_login("open-2", nullptr);  // no properties: none set
  EXPECT_EQ(Calls("AnalyticsSDK", "SetSuperProperties"), 1u);
  EXPECT_EQ(Calls("AnalyticsSDK", "Login"), 2u);

  // The switch is read at each call, so turning it off works on a facade that has already started
  // analytics.
  f.UseThinking = false;
  journal_.clear();
  f.tk_login("open-3", Json{{"a", 1}});
  f.tk_track("x", nullptr);
  f.th_logout();
  f.tk_getDistinctId();
  // Fatal, because the next line reads the first record.
  ASSERT_EQ(journal_.size(), 1u);  // only the distinct id is asked
  EXPECT_EQ(journal_[0].call, "GetDistinctId");

  int code = 0;
  // The callback runs inside Init(), so code can be compared without stepping a frame.
  korvo::TapSdk::Init("anyone", [&](int c) { code = c; });
  EXPECT_EQ(code, 500);
  EXPECT_EQ(korvo::TapSdk::GetAgeRange(), 20);
}

TEST_F(GameSdkVeskTest, TheVariantsAreAuthoredTypesAndOnlyThePublisherOneStartsAnalytics) {
  korvo::GameOneSDK::RegisterType();
  GameSdkVesk::RegisterType();
  for (const char* type : {"GameSdkThinking", "GameOneSDK", "GameSdkVesk"}) {
    SCOPED_TRACE(type);
    RestartContext();
    SetUp();
    korvo::GameOneSDK::RegisterType();
    GameSdkVesk::RegisterType();
    engine::Json doc = engine::Json::parse(R"({"name":"Boot","objects":[{"name":"GameSdk",
      "components":[{"type":"","fields":{"IsDebug":false,"ThinkingHost":"collect.test"}}]}]})");
    doc["objects"][0]["components"][0]["type"] = type;
    doc["objects"][0]["components"][0]["fields"]["ServerUrl"] = server_.Url();
    ASSERT_TRUE(engine::SceneManager::LoadScene(doc, engine::LoadMode::Additive));
    auto* f = dynamic_cast<GameSdkThinking*>(GameSdk::Instance().Get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ReceiverUrl(), "https://collect.test");
    f->InitSdk();
    Frames(40);
    EXPECT_EQ(sdk::AnalyticsSdk::IsStarted(), std::string(type) == "GameSdkVesk");
  }
}

}  // namespace
