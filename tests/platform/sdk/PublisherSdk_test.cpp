// The publisher SDK stand-in: scripted answers on later frames, the journal of calls and fired
// handlers, and what an SDK that was never started answers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/sdk/EventJournal.h"
#include "platform/sdk/OMAccount.h"
#include "platform/sdk/OMAd.h"
#include "platform/sdk/OMSDKCore.h"
#include "platform/sdk/OMServices.h"
#include "platform/sdk/SdkScript.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using sdk::Json;

class PublisherSdkTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvo-om-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder is wiped each time, also when a test calls SetUp() again after RestartContext();
    // files planted earlier have to be written anew.
    fs::remove_all(dir_);
    engine::Application::SetPersistentDataPath(dir_);
    observer_ = sdk::EventJournal::AddObserver([this](const sdk::JournalRecord& r) {
      if (r.fired) fired_.push_back(r.call);
    });
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A script that does not parse fails the test with the parser's message. The ASSERT leaves only
  // this helper, so the previous script would stay in use.
  void UseScript(const std::string& text) {
    auto script = sdk::Script::ParseText(text);
    ASSERT_TRUE(script) << script.error();
    sdk::SdkScript::Use(script.value());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Step(1.0f / 60);
  }
  // Starts the SDK with the script's answer and waits for it.
  void Start() {
    // Call UseScript() first if the test has a script. Five frames are enough for an init answer
    // without "frames", which comes after one.
    sdk::OMSDKCore::Init([](const sdk::OMInitSuccessInfo&) {}, [](int32_t, const std::string&) {});
    Frames(5);
    ASSERT_TRUE(sdk::OMSDKCore::IsStarted());
    fired_.clear();
  }

  fs::path dir_;
  engine::Subscription observer_;
  std::vector<std::string> fired_;
};

TEST_F(PublisherSdkTest, StartAnswersOnTheScriptedFrameWithTheScriptedOutcome) {
  struct Case {
    const char* script;
    int frames;
    bool ok;
  } cases[] = {
      {R"({"init":{"frames":3,"DeviceID":"d-9","InstallID":"i-9","KaID":"k-9","UserUniqueID":"u-9"}})",
       3, true},
      {R"({"init":{"frames":2,"result":"fail","code":1001,"message":"网络错误"}})", 2, false},
      {R"({})", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A new context forgets the previous case's started state, and SetUp() empties the folder, so
    // the journal read at the end holds the last case only.
    RestartContext();
    SetUp();
    UseScript(c.script);
    std::vector<std::string> outcome;
    sdk::OMSDKCore::Init(
        [&](const sdk::OMInitSuccessInfo& i) { outcome.push_back("ok " + i.DeviceID); },
        [&](int32_t code, const std::string& m) {
          outcome.push_back("fail " + std::to_string(code) + " " + m);
        });
    // Callers may rely on Init() returning before a handler runs.
    EXPECT_TRUE(outcome.empty());  // never inside the call
    // Stops one frame short of the answer: with "frames" 3, two steps stay silent and the third
    // fires. For the empty script this is Frames(0), which steps nothing.
    Frames(c.frames - 1);
    EXPECT_TRUE(outcome.empty());
    Frames(1);
    ASSERT_EQ(outcome.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(outcome[0].rfind(c.ok ? "ok " : "fail ", 0), 0u);
    EXPECT_EQ(sdk::OMSDKCore::IsStarted(), c.ok);
    Frames(5);
    EXPECT_EQ(outcome.size(), 1u);  // exactly one handler, once
  }
  // The last case's journal: the call, then the fired handler with its record.
  std::ifstream in(dir_ / "sdk-events.jsonl");
  std::vector<Json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  // Init and the handler it fired give one record each; only the second carries "fired".
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["service"], "OMSDKCore");
  EXPECT_EQ(lines[0]["call"], "Init");
  EXPECT_FALSE(lines[0].contains("fired"));
  EXPECT_EQ(lines[1]["call"], "InitSuccess");
  EXPECT_EQ(lines[1]["fired"], true);
  // The empty script names no DeviceID, so the built-in default is reported.
  EXPECT_EQ(lines[1]["args"]["DeviceID"], "om-device-0001");
  EXPECT_EQ(lines[1]["args"]["handled"], true);
}

TEST_F(PublisherSdkTest, AnSdkThatNeverStartedAnswersWithFailuresAndNothingElse) {
  std::vector<std::string> seen;
  auto& account = sdk::OMAbsAccount::Global();
  // Init() is never called in this test, so each request below has to be answered as a failure.
  account.loginFail = [&](int32_t code, const std::string&, sdk::OMLoginInvokeMode mode) {
    seen.push_back("login fail " + std::to_string(code) + " mode " +
                   std::to_string(static_cast<int>(mode)));
  };
  sdk::OMAbsFeedback::Global().openFail = [&](int32_t code, const std::string&) {
    seen.push_back("feedback fail " + std::to_string(code));
  };
  auto& privacy = sdk::OMPersonalPrivacySettingService::Instance();
  // The subscription is kept in a variable so that it stays active; the missing "privacy shown" at
  // the end then means that OnShow did not fire.
  auto shown = privacy.OnShow.Subscribe([&] { seen.push_back("privacy shown"); });

  sdk::OMAndroidAccount acc;
  acc.SwitchAccount();
  sdk::OMSDKAccount::GetFeedbackService().OpenUserFeedback();
  privacy.OpenPersonalPrivacySettingsWindow();
  auto ad = sdk::OMSDKAd::GetMediationAdService().CreateRewardVideoAd();
  ad->OnLoadError = [&](int32_t code, const std::string& m) {
    seen.push_back("ad load fail " + std::to_string(code) + " " + m);
  };
  ad->OnAdShowFail = [&](int32_t code, const std::string&) {
    seen.push_back("ad show fail " + std::to_string(code));
  };
  ad->LoadRewardAd({});
  // Showing has its own code: -2 for an ad that is not ready, against -1 for a request made to an
  // SDK that was not started.
  ad->ShowRewardAd();
  sdk::OMDebugLog::D("hello");
  // Failures are delivered on a later frame as well, never from inside the call.
  EXPECT_TRUE(seen.empty());
  Frames(3);
  // The answers arrive in the order of the calls. The privacy window and the debug log add
  // nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"login fail -1 mode 3", "feedback fail -1",
                                            "ad load fail -1 OMSDK is not initialized",
                                            "ad show fail -2"}));
}

TEST_F(PublisherSdkTest, LoginAnswersFollowTheScriptInOrderAndTheLastRepeats) {
  // The two lists advance separately. Each login takes the next "login" entry, while a "realName"
  // entry waits for the trigger named in its "on".
  UseScript(R"({"login":[
      {"box":true,"mode":2,"user":{"OpenID":"o-bind","LoginType":4}},
      {"result":"fail","code":7,"message":"取消"},
      {"frames":2,"user":{"OpenID":"o-2"}}],
    "realName":[{"on":"login","result":"minor"},{"on":"login","result":"fail","code":3,"message":"x"},
                {"on":"init","frames":2,"result":"stop"}]})");
  std::vector<std::string> seen;
  auto& h = sdk::OMAbsAccount::Global();
  h.loginSuccess = [&](const sdk::OMUserInfo& u, sdk::OMLoginInvokeMode m) {
    seen.push_back("ok " + u.OpenID + " " + std::to_string(static_cast<int>(m)));
  };
  h.loginFail = [&](int32_t code, const std::string& msg, sdk::OMLoginInvokeMode m) {
    seen.push_back("fail " + std::to_string(code) + msg + " " +
                   std::to_string(static_cast<int>(m)));
  };
  h.loginBoxShown = [&] { seen.push_back("box"); };
  auto& rn = sdk::OMAbsRealName::Global();
  rn.realNameSuccess = [&](bool adult, const sdk::OMAbsRealName::Reward&) {
    seen.push_back(adult ? "adult" : "minor");
  };
  rn.realNameFail = [&](int32_t code, const std::string&) {
    seen.push_back("real-name fail " + std::to_string(code));
  };
  rn.antiAddiction = [&] { seen.push_back("stop"); };

  sdk::OMSDKCore::Init([](const sdk::OMInitSuccessInfo&) {}, [](int32_t, const std::string&) {});
  Frames(3);
  // This decision stands last in the list yet comes first, because the two before it wait for a
  // login.
  EXPECT_EQ(seen, std::vector<std::string>{"stop"});  // the "init" decision
  seen.clear();

  sdk::OMAndroidAccount acc;
  // A scripted "mode" wins, as in the first row; otherwise NormalLogin reports 1 and SwitchAccount
  // 3. The failed second login uses up no real-name decision, so the "fail" with code 3 goes to
  // the third.
  const std::vector<std::vector<std::string>> expected = {
      {"box", "ok o-bind 2", "minor"},
      {"fail 7取消 3"},
      {"ok o-2 1", "real-name fail 3"},
      {"ok o-2 3"},  // the last answer again; no real-name decision left
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Even rows use NormalLogin and odd rows SwitchAccount, which accounts for the mode at the end
    // of each expected text.
    if (i % 2)
      acc.SwitchAccount();
    else
      acc.NormalLogin();
    Frames(5);
    EXPECT_EQ(seen, expected[i]);
    seen.clear();
  }
}

TEST_F(PublisherSdkTest, ARewardAdLoadsCachesShowsOnceAndADisposedAdStaysSilent) {
  // The entries go to the ads in order: the first loads and shows, the second fails to load, the
  // third is disposed before its "skip" can matter.
  UseScript(R"({"ads":[{"frames":2,"cacheFrames":2,"click":true},
                       {"load":"fail","code":40001,"message":"no fill"},
                       {"show":"skip"}]})");
  // Needed before any ad call; an SDK that was not started answers a load with -1.
  Start();
  auto& service = sdk::OMSDKAd::GetMediationAdService();
  std::vector<std::string> seen;
  // Every handler writes to the same list, so one comparison checks order, arguments and the
  // absence of other callbacks.
  auto wire = [&](sdk::OMAbsRewardVideoAd& ad) {
    ad.OnAdLoaded = [&] { seen.push_back("loaded"); };
    ad.OnRewardAdCached = [&] { seen.push_back("cached"); };
    ad.OnLoadError = [&](int32_t c, const std::string& m) {
      seen.push_back("load error " + std::to_string(c) + " " + m);
    };
    ad.OnAdShow = [&] { seen.push_back("show"); };
    ad.OnAdClick = [&] { seen.push_back("click"); };
    ad.OnVideoComplete = [&] { seen.push_back("complete"); };
    ad.OnAdVideoDidSkip = [&] { seen.push_back("skip"); };
    ad.OnRewardAdVerify = [&](bool v, int32_t amount, const std::string& name) {
      seen.push_back("verify " + std::string(v ? "T" : "F") + std::to_string(amount) + name);
    };
    ad.OnAdClose = [&] { seen.push_back("close"); };
    ad.OnAdShowFail = [&](int32_t c, const std::string&) {
      seen.push_back("show fail " + std::to_string(c));
    };
  };
  sdk::OMRewardVideoAdRequestParams p;
  p.rewardName = "gold";
  p.rewardAmount = 50;

  auto first = service.CreateRewardVideoAd();
  wire(*first);
  first->LoadRewardAd(p);
  // The early show fails on the next frame without disturbing the load, which still finishes on
  // frame 2.
  first->ShowRewardAd();  // before it is cached
  Frames(1);
  EXPECT_EQ(seen, std::vector<std::string>{"show fail -2"});
  Frames(1);
  EXPECT_EQ(seen.back(), "loaded");
  // Loaded is not yet cached: "cacheFrames" adds two more frames, so the ad can be shown from
  // frame 4 on.
  EXPECT_FALSE(first->cached());
  Frames(2);
  EXPECT_TRUE(first->cached());
  seen.clear();
  first->ShowRewardAd();
  Frames(10);
  // "click" is there because the script asks for it. T50gold joins the verify flag with the amount
  // and name passed to LoadRewardAd().
  EXPECT_EQ(seen,
            (std::vector<std::string>{"show", "click", "complete", "verify T50gold", "close"}));
  seen.clear();
  // Showing uses the ad up; a second show gets the same -2 as one that was never cached.
  first->ShowRewardAd();  // shown already
  Frames(2);
  EXPECT_EQ(seen, std::vector<std::string>{"show fail -2"});

  seen.clear();
  auto second = service.CreateRewardVideoAd();
  wire(*second);
  second->LoadRewardAd(p);
  Frames(3);
  EXPECT_EQ(seen, std::vector<std::string>{"load error 40001 no fill"});

  seen.clear();
  auto third = service.CreateRewardVideoAd();
  wire(*third);
  third->LoadRewardAd(p);
  // Disposed while its load is pending: the answer due on a later frame must not reach the
  // handlers any more.
  third->Dispose();
  Frames(5);
  EXPECT_TRUE(seen.empty());
  EXPECT_NE(first->id(), third->id());
}

TEST_F(PublisherSdkTest, AScriptThatDoesNotParseIsRefusedWithItsPlace) {
  // Each pair is a script and a piece its error must contain. The messages name the place: in the
  // "ads" case the first entry is valid, so the index must be 1. The number 1e40 is valid JSON but
  // does not fit an int32_t.
  const std::pair<const char*, const char*> cases[] = {
      {"[1]", "not a JSON object"},
      {"{", "not JSON"},
      {R"({"init":{"result":"maybe"}})", "init \"result\" is not one of ok, fail"},
      {R"({"init":{"frames":-1}})", "init \"frames\" is negative"},
      {R"({"login":{}})", "\"login\" is not a list"},
      {R"({"login":[{"user":{"OpenID":5}}]})", "login.user \"OpenID\" is not a text"},
      {R"({"ads":[{}, {"show":"twice"}]})", "ads[1] \"show\""},
      {R"({"realName":[{"code":1e40}]})", "realName[0] \"code\" is not a 32-bit integer"},
      {R"({"feedback":{"success":1}})", "feedback \"success\" is not true or false"},
      {R"({"game":{}})", "\"game\" is not a list"},
  };
  for (auto [text, why] : cases) {
    SCOPED_TRACE(text);
    auto script = sdk::Script::ParseText(text);
    ASSERT_FALSE(script);
    EXPECT_NE(script.error().find(why), std::string::npos) << script.error();
  }
}

TEST_F(PublisherSdkTest, TheDataFolderScriptIsUsedAndABadOneFallsBackToDefaultsWithAnError) {
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "sdk-script.json") << R"({"init":{"result":"fail","code":9}})"; }
  // The file has to be in place before the first Current(), which picks it up without any call to
  // Use().
  EXPECT_FALSE(sdk::SdkScript::Current().init.ok);
  EXPECT_EQ(sdk::SdkScript::Current().init.code, 9);

  // A new context makes Current() read the file again; SetUp() then removes the folder, so it is
  // created once more for the cut-off script.
  RestartContext();
  SetUp();
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "sdk-script.json") << R"({"init":)"; }
  engine::ConsoleCapture console;
  // A refused script must not leave the SDK without answers: init falls back to success, and the
  // error goes to the console.
  EXPECT_TRUE(sdk::SdkScript::Current().init.ok);
  EXPECT_TRUE(console.Contains("script refused"));
}

}  // namespace

namespace {

TEST(SdkScriptText, AScriptNestedTooDeepIsRefusedWholeBeforeAnythingWalksIt) {
  // Balanced brackets keep the text well-formed, so its depth is the only ground for refusing it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto deepScript = sdk::Script::ParseText(R"({"game":[)" + deep + "]}");
  ASSERT_FALSE(deepScript);
  EXPECT_NE(deepScript.error().find("512 levels deep"), std::string::npos) << deepScript.error();
  // Trailing bytes after the script are no script either.
  auto trailing = sdk::Script::ParseText(std::string("{}\0{\"game\":[]}", 14));
  // The explicit length of 14 counts 2 bytes for {}, 1 for the NUL and 11 for the rest. Without it
  // the string would end at the NUL and leave a valid empty script.
  ASSERT_FALSE(trailing);
  EXPECT_NE(trailing.error().find("NUL"), std::string::npos) << trailing.error();

  // A document built in memory gets the same bound.
  nlohmann::ordered_json doc{{"game", nlohmann::ordered_json::array()}};
  // Parse() takes a finished document and so bypasses the text parser; the depth has to be checked
  // on this way in too.
  nlohmann::ordered_json* inner = &doc["game"];
  // Goes down one level per step without recursion. Each array receives a single element, so the
  // pointer to it stays valid.
  for (int i = 0; i < 100000; ++i) inner = &inner->emplace_back(nlohmann::ordered_json::array());
  auto built = sdk::Script::Parse(doc);
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find("levels deep"), std::string::npos) << built.error();
}

}  // namespace
