#include "startup/GameSdk.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/GlobalFunc.h"
#include "core/HttpScript.h"
#include "core/LocalDataMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timers.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/sdk/EventJournal.h"
#include "platform/sdk/OMSDKCore.h"
#include "platform/ui/Text.h"
#include "startup/MessageBox.h"
#include "startup/Updater.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RecordingBridge.h"
#include "tests/support/StepUntil.h"

namespace {

namespace fs = std::filesystem;
using korvo::GameSdk;

// A version service on a loopback port: answers every GET with the configured body and keeps
// the raw request targets.
class VersionServer {
 public:
  VersionServer() {
    // Runs on the server's own threads, so the body and the list of targets are shared with the
    // test thread and need the mutex.
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The target is the path with its query still percent-encoded, which lets a test compare the
      // exact bytes the facade sent.
      targets_.push_back(req.target);
      res.set_content(body_, "application/json");
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds up stop()
    // Bound before the thread starts, so Base() and port() are valid once the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~VersionServer() {
    // Stopping comes first: the thread returns from listening only after stop(), so joining
    // earlier would hang.
    server_.stop();
    thread_.join();
  }
  // Applies to requests answered from now on, so a test sets the body before it calls InitSdk().
  void SetBody(std::string body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  std::vector<std::string> Targets() {
    // Returns a copy made under the lock, as a server thread may append while the caller is still
    // comparing.
    std::lock_guard lock(mutex_);
    return targets_;
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  // The default is an object without members, which the facade treats as an error, so a test that
  // wants a usable reply has to set one.
  std::string body_ = "{}";
  std::vector<std::string> targets_;
};

// Whether the newest shown dialog carries these four texts.
bool DialogShown(const std::string& title, const std::string& content, const std::string& ok,
                 const std::string& no) {
  const auto& shown = korvo::MessageBox::showed();
  // No dialog yet, or one whose object is gone, counts as not shown.
  if (shown.empty() || !shown.back()->sceneObject()) return false;
  std::vector<std::string> texts;
  for (ui::Text* t : shown.back()->sceneObject()->GetComponentsInChildren<ui::Text>(true))
    texts.push_back(t->text());
  // The four texts are looked up by value in any order, so a match does not prove which text sits
  // on which button.
  for (const std::string* want : {&title, &content, &ok, &no})
    if (std::find(texts.begin(), texts.end(), *want) == texts.end()) return false;
  return shown.back()->onComplete.Empty();  // shown without a completion handler
}

// Stands in for the boot screen: counts the gate calls and what the facade held at each. It
// hands itself to the facade at its first enable, as the boot scene's updater does.
class FakeBootScreen : public engine::Component, public korvo::IBootScreen {
 public:
  void OnFirstEnable() override {
    if (GameSdk* sdk = GameSdk::Instance().Get()) sdk->SetBootScene(this, nullptr);
  }
  void CheckAutoStart() override {
    ++calls;
    sawReady = GameSdk::Instance() && GameSdk::Instance()->SdkInitEnd;
  }
  int calls = 0;
  bool sawReady = false;
};

// Opens the protected ready signal to the tests.
class TestSdk : public GameSdk {
 public:
  using GameSdk::setInitEnd;
};

class GameSdkTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvo-gamesdk-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Also removes what an earlier, interrupted run with the same process id may have left.
    fs::remove_all(dir_);
    engine::Application::SetPersistentDataPath(dir_);
    engine::Application::SetVersion("1.2.3");
    engine::Application::SetStreamingAssetsPath(fs::path(KORVO_SOURCE_DIR) / "content/builtin");
    engine::Prefs::Open(dir_ / "prefs.db");
    // From here on, timers that measure real time move only through clock_.Advance(), however long
    // the test really takes.
    clock_.Install();
    observer_ = sdk::EventJournal::AddObserver([this](const sdk::JournalRecord& r) {
      if (r.call == "OnEventV3") {
        // The parameters are JSON text inside the JSON record and need a second parse.
        auto params = sdk::Json::parse(r.args["params"].get<std::string>());
        steps_.push_back(params["initid"].get<int>());
      }
    });
  }
  void TearDown() override {
    // Closed before the directory that holds the database is removed.
    engine::Prefs::Close();
    fs::remove_all(dir_);
  }

  // The type parameter lets a test create TestSdk, whose ready signal it can raise.
  template <class T = GameSdk>
  T& MakeFacade(const std::string& name = "GameSdk") {
    return engine::SceneObject::Create(name).AddComponent<T>();
  }

  // Frames (1/60 s each, real time unchanged) until `done` or a bounded wall-clock wait.
  bool StepUntil(const std::function<bool()>& done) {
    return korvo::test::StepUntil(done, std::chrono::seconds(10));
  }

  fs::path dir_;
  engine::ManualClock clock_;
  engine::Subscription observer_;
  // The ids of the start reports in order: 1 on creation, 2 with the request, 3 with its outcome,
  // good or bad.
  std::vector<int> steps_;
  VersionServer server_;
};

TEST_F(GameSdkTest, VersionRequestSendsTheQueryInOrderAndKeepsTheRecord) {
  server_.SetBody(
      R"({"version":"1.2.4", "apk":"http://cdn.test/app.apk", "cdn":"http://cdn.test/res/"})");
  // Stored before the facade is made, because the id is read on creation.
  korvo::LocalDataMgr::SetString("__device_id__", "dev-42");
  auto& boot = engine::SceneObject::Create("Boot").AddComponent<FakeBootScreen>();
  auto& sdk = MakeFacade();
  sdk.ServerUrl = server_.Base() + "/version.php";
  ASSERT_EQ(sdk.SdkInfo.DeviceID, "dev-42");

  engine::ConsoleCapture console;
  sdk.InitSdk();
  EXPECT_TRUE(sdk.SdkInitEnd);  // debug mode: ready together with the request
  // By the time the gate is called, the record, the CDN address and the third report must be in
  // place: they are checked below without another frame.
  ASSERT_TRUE(StepUntil([&] { return boot.calls > 0; }));

  EXPECT_EQ(server_.Targets(),
            std::vector<std::string>{"/version.php?channel=vesk&version=1.2.3&device=dev-42"});
  EXPECT_TRUE(
      console.Has(engine::LogLevel::Info,
                  "[GameLog] ======GameInitReport:load_server - 2 - 开始加载服务器信息======"));
  EXPECT_TRUE(
      console.Has(engine::LogLevel::Info,
                  "[GameLog] ======GameInitReport:load_server_end - 3 - 加载服务器信息结束======"));
  EXPECT_EQ(steps_, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(sdk.ServerVersionInfo["version"].Text(), "1.2.4");
  EXPECT_EQ(sdk.ServerVersionInfo["apk"].Text(), "http://cdn.test/app.apk");
  EXPECT_EQ(sdk.CdnUrl, "http://cdn.test/res/");
  // One call in debug mode, although the facade became ready and received its reply: readiness
  // raised inside InitSdk() does not call the gate a second time.
  EXPECT_EQ(boot.calls, 1);
  EXPECT_TRUE(boot.sawReady);
}

TEST_F(GameSdkTest, QueryValuesAreEncodedSoTheyCannotAddParameters) {
  // A reply without a version is still usable: an empty "cdn" member is enough for the gate to be
  // called.
  server_.SetBody(R"({"cdn":""})");
  // Unencoded, this id would end the device value at "&" and add a parameter "admin". Encoded, "&"
  // becomes %26, "=" becomes %3D and the space %20.
  korvo::LocalDataMgr::SetString("__device_id__", "id&admin=1 x");
  auto& boot = engine::SceneObject::Create("Boot").AddComponent<FakeBootScreen>();
  auto& sdk = MakeFacade();
  sdk.ServerUrl = server_.Base() + "/v";
  // Each of the two Chinese characters takes three UTF-8 bytes and so three escapes. The "#"
  // becomes %23; left as it is, it would begin a fragment and cut off the rest of the query.
  sdk.AppChannel = "渠道#1";
  sdk.CdnUrl = "http://old/";
  sdk.InitSdk();
  ASSERT_TRUE(StepUntil([&] { return boot.calls > 0; }));
  EXPECT_EQ(server_.Targets(),
            std::vector<std::string>{"/v?channel=%E6%B8%A0%E9%81%93%231&version=1.2.3"
                                     "&device=id%26admin%3D1%20x"});
  EXPECT_EQ(sdk.CdnUrl, "http://old/");  // an empty "cdn" keeps the old base
}

TEST_F(GameSdkTest, EndpointSelectionReplacesTheConfiguredUrlOnlyForKnownValues) {
  server_.SetBody(R"({"cdn":"http://maker-cdn/"})");
  auto& boot = engine::SceneObject::Create("Boot").AddComponent<FakeBootScreen>();
  auto& sdk = MakeFacade();
  // The maker's host, port included, is the test server.
  sdk.MakerHost = "127.0.0.1:" + std::to_string(server_.port());
  sdk.ServerUrl = server_.Base() + "/configured.php";
  // Set while ServerUrl already holds a configured address, which must come through unchanged.
  sdk.ServerTypeUrl = static_cast<korvo::enServerTypeUrl>(7);  // no endpoint: as configured
  sdk.InitSdk();
  sdk.ServerTypeUrl = korvo::enServerTypeUrl::Develop;
  // The second request goes out without waiting for the first reply, so both are under way at
  // once.
  sdk.InitSdk();
  // Each reply calls the gate, also when two requests overlap.
  ASSERT_TRUE(StepUntil([&] { return boot.calls == 2; }));
  auto targets = server_.Targets();
  ASSERT_EQ(targets.size(), 2u);
  // The two requests may reach the server in either order. Sorting puts "/configured.php" before
  // "/tolvane/dld.php".
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets[0], "/configured.php?channel=vesk&version=1.2.3&device=NONE");
  EXPECT_EQ(targets[1], "/tolvane/dld.php?channel=vesk&version=1.2.3&device=NONE");
  // The selected endpoint is written back to ServerUrl, so the configured address is gone after
  // this start.
  EXPECT_EQ(sdk.ServerUrl,
            "http://127.0.0.1:" + std::to_string(server_.port()) + "/tolvane/dld.php");
  // Both requests are reported before either reply, as no frame runs between the two InitSdk()
  // calls.
  EXPECT_EQ(steps_, (std::vector<int>{1, 2, 2, 3, 3}));

  // The endpoints use one of the two hosts: the maker's over http, the publisher's over https with
  // a port. The OneSdk values differ from the Android ones in the port, 1023 instead of 1021.
  const std::pair<korvo::enServerTypeUrl, const char*> publisher[] = {
      {korvo::enServerTypeUrl::GM, "http://m.test/tolvane/dld_gm.php"},
      {korvo::enServerTypeUrl::BateAndroid, "https://p.test:1021/beta5.php"},
      {korvo::enServerTypeUrl::BateIos, "https://p.test:1021/beta5_ios.php"},
      {korvo::enServerTypeUrl::BetaOneSdk, "https://p.test:1023/beta5.php"},
      {korvo::enServerTypeUrl::OBAndroid, "https://p.test:1021/ob.php"},
      {korvo::enServerTypeUrl::OBIos, "https://p.test:1021/ob_ios.php"},
      {korvo::enServerTypeUrl::OBOneSdk, "https://p.test:1023/ob.php"},
      {korvo::enServerTypeUrl::TestIos, "http://m.test/tolvane/audit_ios.php"},
  };
  for (auto [type, endpoint] : publisher) {
    EXPECT_EQ(korvo::ServerTypeEndpoint(type, "m.test", "p.test"), endpoint);
  }
  // No value means that the caller keeps its configured URL. Both the None entry and a number
  // outside the table give this result.
  EXPECT_EQ(korvo::ServerTypeEndpoint(korvo::enServerTypeUrl::None, "m", "p"), std::nullopt);
  EXPECT_EQ(korvo::ServerTypeEndpoint(static_cast<korvo::enServerTypeUrl>(10), "m", "p"),
            std::nullopt);
}

TEST_F(GameSdkTest, AReplyWithoutUsableMembersShowsTheErrorDialogAndFailsTheBoot) {
  // The last case has no response at all: nothing listens on port 1.
  const char* bodies[] = {"{}", "", "not json", "[1, 2]", "42", nullptr};
  for (const char* body : bodies) {
    SCOPED_TRACE(std::string("reply: ") + (body ? body : "none"));
    const std::string url =
        body ? server_.Base() + "/version.php" : std::string("http://127.0.0.1:1/version.php");
    TearDown();  // a fresh start per reply
    RestartContext();
    SetUp();
    steps_.clear();
    if (body) server_.SetBody(body);
    auto& boot = engine::SceneObject::Create("Boot").AddComponent<FakeBootScreen>();
    auto& updater = engine::SceneObject::Create("Updater").AddComponent<korvo::Updater>();
    auto& sdk = MakeFacade();
    sdk.ServerUrl = url;
    engine::ConsoleCapture console;
    sdk.InitSdk();
    ASSERT_TRUE(StepUntil([&] { return steps_.size() == 3; }));
    EXPECT_TRUE(console.Has(engine::LogLevel::Error,
                            "<color=#db4259>[Error]</color> load version info error:" + url));
    EXPECT_TRUE(DialogShown("错误", "版本初始化检测错误！", "取消", "确认"));
    EXPECT_TRUE(sdk.ServerVersionInfo.IsNull());
    EXPECT_EQ(boot.calls, 0);
    // The boot ends there, and says why.
    EXPECT_EQ(updater.bootState().Phase(), korvo::BootPhase::Failed);
    EXPECT_EQ(updater.bootState().Result().reason, "load version info error:" + url);
  }
}

TEST_F(GameSdkTest, WithoutDebugTheReadySignalComesOnly200MsAfterSetInitEnd) {
  server_.SetBody(R"({"version":"1.0"})");
  auto& boot = engine::SceneObject::Create("Boot").AddComponent<FakeBootScreen>();
  auto& sdk = MakeFacade<TestSdk>();
  sdk.IsDebug = false;
  sdk.ServerUrl = server_.Base() + "/version.php";
  sdk.InitSdk();
  // The gate is called for the reply alone, before the SDK is ready. A boot screen has to check
  // readiness itself.
  ASSERT_TRUE(StepUntil([&] { return boot.calls == 1; }));
  EXPECT_FALSE(sdk.SdkInitEnd);
  EXPECT_FALSE(boot.sawReady);

  sdk.setInitEnd();
  EXPECT_FALSE(sdk.SdkInitEnd);  // returns at once
  // One millisecond short of the wait. The step below adds 0.1 s of game time and still does not
  // end it, so the wait follows the clock and not the frame time.
  clock_.Advance(0.199);
  engine::Engine::Step(0.1f);
  EXPECT_FALSE(sdk.SdkInitEnd);
  EXPECT_EQ(boot.calls, 1);
  // Completes the 200 ms. The signal is raised in the next step, not by moving the clock.
  clock_.Advance(0.001);
  engine::Engine::Step(0.1f);
  EXPECT_TRUE(sdk.SdkInitEnd);
  // The second call is the one that sees both the version record and the ready flag.
  EXPECT_EQ(boot.calls, 2);
  EXPECT_TRUE(boot.sawReady);

  // A facade destroyed during the wait is left alone.
  sdk.setInitEnd();
  // The reference sdk is dead after this line; the checks below use boot and the timers.
  engine::DestroyImmediate(sdk.Object());
  clock_.Advance(0.2);
  engine::Engine::Step(0.1f);
  EXPECT_EQ(boot.calls, 2);
  // The wait is neither left pending nor repeated once its facade is gone.
  EXPECT_EQ(engine::Timers::PendingCount(), 0);
}

TEST_F(GameSdkTest, AReplyArrivingAfterTheFacadeIsGoneIsDropped) {
  server_.SetBody(R"({"cdn":"http://x/"})");
  auto& boot = engine::SceneObject::Create("Boot").AddComponent<FakeBootScreen>();
  auto& sdk = MakeFacade();
  sdk.ServerUrl = server_.Base() + "/version.php";
  sdk.InitSdk();
  // No frame has run since InitSdk(), so the reply cannot have been handled yet.
  engine::DestroyImmediate(sdk.Object());
  // Waits on the server's side, as a destroyed facade offers nothing to watch. Seeing the target
  // proves that the request did go out.
  ASSERT_TRUE(StepUntil([&] { return server_.Targets().size() == 1; }));
  // Gives a reply time to be delivered, so that the unchanged call count means it was dropped.
  for (int i = 0; i < 30; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(boot.calls, 0);
  // The reports stop at 2: not even the end of loading is reported for a facade that is gone.
  EXPECT_EQ(steps_, (std::vector<int>{1, 2}));
}

TEST_F(GameSdkTest, DeviceIdComesFromTheSettingsElseFromTheDeviceOnEveryStart) {
  struct Case {
    const char* label;
    engine::Platform platform;
    std::optional<std::string> stored;
    const char* expected;
  } cases[] = {
      {"stored id wins", engine::Platform::Android, "sdk-device-7", "sdk-device-7"},
      {"fresh Android install before the activity", engine::Platform::Android, std::nullopt,
       "ANDROID_NONE"},
      {"fresh install elsewhere", engine::Platform::LinuxPlayer, std::nullopt, "NONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();  // a fresh install per case
    RestartContext();
    SetUp();
    // Set before the facade is made, because the fallback id is chosen on creation.
    engine::Application::SetPlatform(c.platform);
    if (c.stored) korvo::LocalDataMgr::SetString("__device_id__", *c.stored);
    EXPECT_EQ(MakeFacade().SdkInfo.DeviceID, c.expected);
    // A placeholder such as "NONE" does not reach the settings, so it cannot hide a real id at a
    // later start.
    EXPECT_EQ(engine::Prefs::HasKey("__device_id__"), c.stored.has_value());  // not written back
  }
}

TEST_F(GameSdkTest, TheFirstFacadeWinsAndSurvivesASingleSceneLoad) {
  engine::ConsoleCapture console;
  auto& first = MakeFacade("First");
  korvo::LocalDataMgr::SetString("__device_id__", "later-id");
  auto& second = MakeFacade("Second");
  EXPECT_TRUE(GameSdk::Instance().Get() == &first);
  EXPECT_EQ(first.SdkInfo.DeviceID, "NONE");
  EXPECT_EQ(second.SdkInfo.DeviceID, "later-id");  // the later facade reads the id itself
  EXPECT_EQ(steps_, (std::vector<int>{1, 1}));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[GameLog] ======GameInitReport:start - 1 - 启动游戏======"));

  engine::Ref<GameSdk> secondRef(second);
  engine::SceneManager::LoadScene(
      engine::Json{{"name", "Login"}, {"objects", engine::Json::array()}});
  engine::Engine::Step(1.0f / 60);
  ASSERT_TRUE(GameSdk::Instance());
  EXPECT_TRUE(GameSdk::Instance().Get() == &first);
  EXPECT_FALSE(secondRef);  // only the first one was kept across the load
}

TEST_F(GameSdkTest, DefaultOperationsNeedNoSdk) {
  auto& sdk = MakeFacade();
  engine::ConsoleCapture console;
  EXPECT_FALSE(sdk.Login());
  EXPECT_FALSE(sdk.SwitchAccount());
  EXPECT_FALSE(sdk.OpenUserFeedback());
  EXPECT_FALSE(sdk.OpenPersonalPrivacySettingsWindow());
  EXPECT_TRUE(sdk.DestroyAD());

  // The three handlers share one list. No frame is stepped before it is compared, so each callback
  // must run inside its call.
  std::vector<std::string> results;
  sdk.RequireIDFA([&](bool ok, const std::string& text) {
    results.push_back(std::string(ok ? "T:" : "F:") + text);
  });
  EXPECT_TRUE(sdk.LoadAD("gold", 50, "key", "extra", [&](bool ok, const std::string& text) {
    results.push_back(std::string(ok ? "T:" : "F:") + text);
  }));
  // Takes no amount or name: the facade hands back the 50 and "gold" remembered from the LoadAD()
  // call above.
  EXPECT_TRUE(sdk.ShowAD([&](bool ok, float amount, const std::string& name) {
    results.push_back(std::string(ok ? "T:" : "F:") + std::to_string(amount) + ":" + name);
  }));
  EXPECT_TRUE(sdk.LoadAD("x", 1, "", "", nullptr));  // no handler: nothing to call
  // std::to_string writes a float with six decimals, hence "50.000000".
  EXPECT_EQ(results, (std::vector<std::string>{"T:ok", "T:Succeed", "T:50.000000:gold"}));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] LoadAD Succeed!"));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] ShowAD ok"));

  sdk.OnClickUserAgreement(3);
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] 打开用户协议:3"));

  // The result tells whether a handler took the text, so it is false until onShowToast is set.
  EXPECT_FALSE(sdk.ShowToast("hi"));
  std::string toast;
  sdk.onShowToast = [&](const std::string& s) { toast = s; };
  EXPECT_TRUE(sdk.ShowToast("背包已满"));
  EXPECT_EQ(toast, "背包已满");

  std::string text = sdk.GetUserAgreementStr();
  // Six line breaks make seven lines. A changed agreement text has to keep this count and the four
  // link ids below.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  for (const char* part :
       {"<link=0>《用户协议》</link>", "<link=1>《隐私政策》</link>", "<link=2>《用户协议》</link>",
        "<link=3>《隐私政策》</link>", "\n1、", "\n2、", "\n3、", "\n4、", "同意"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST_F(GameSdkTest, SendEmailOpensTheMailComposerThroughTheBridge) {
  auto& sdk = MakeFacade();
  {
    engine::ConsoleCapture console;  // no activity: the bridge refuses, the facade reports it
    EXPECT_FALSE(sdk.SendEmail("mailto:help@game.test", "反馈", "body"));
    // Checked in two parts, because the error text between them comes from the bridge.
    EXPECT_TRUE(console.Contains("send email error: "));
    EXPECT_TRUE(console.Contains(" mailto:help@game.test title:反馈"));
  }
  auto bridge = std::make_shared<android::RecordingBridge>();
  bridge->SetActivity(bridge->MakeObject("com.game.MainActivity"));
  // The facade reads these names from static fields of the Intent class, so the bridge needs an
  // answer for each before the call is made.
  bridge->Return("ACTION_SENDTO", std::string("android.intent.action.SENDTO"));
  bridge->Return("EXTRA_SUBJECT", std::string("android.intent.extra.SUBJECT"));
  bridge->Return("EXTRA_TEXT", std::string("android.intent.extra.TEXT"));
  android::JavaObject uri = bridge->MakeObject("android.net.Uri");
  // A known object is returned, so the setData line below can check that this very address reaches
  // the intent.
  bridge->Return("parse", uri);
  android::Bridge::SetCurrent(bridge);

  engine::ConsoleCapture console;
  EXPECT_TRUE(sdk.SendEmail("mailto:help@game.test", "反馈", "正文"));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info,
                          "[GameLog] send email to mailto:help@game.test title:反馈"));
  std::vector<std::string> calls;
  for (const auto& c : bridge->Calls()) {
    // Static reads are left out, so the expected list covers constructors and method calls and
    // does not fix when the constants are read.
    if (c.kind == android::CallRecord::Kind::GetStatic) continue;
    std::string line = c.className + "." + c.member + "(";
    for (const auto& a : c.args) line += android::Describe(a) + ";";
    calls.push_back(line + ")");
  }
  // The order matters: the intent is complete before the activity starts it. The last entry names
  // the target of setAction, which proves that the intent started is the one filled in above.
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "android.content.Intent.<init>()",
                "android.content.Intent.setAction(\"android.intent.action.SENDTO\";)",
                "android.net.Uri.parse(\"mailto:help@game.test\";)",
                "android.content.Intent.setData(" + android::Describe(uri) + ";)",
                "android.content.Intent.putExtra(\"android.intent.extra.SUBJECT\";\"反馈\";)",
                "android.content.Intent.putExtra(\"android.intent.extra.TEXT\";\"正文\";)",
                "com.game.MainActivity.startActivity(" +
                    android::Describe(bridge->CallsTo("setAction")[0].target) + ";)"}));
}

TEST_F(GameSdkTest, AnAuthoredFacadeAsksItsEndpointWithItsChannelAndWaitsForItsSdk) {
  // The settings come from a scene document; each one shows in what the facade does. A setting
  // the document cannot reach (a field registered under another name) keeps its default here.
  GameSdk::RegisterType();
  server_.SetBody(R"({"version":"1.2.3","cdn":"http://cdn.test/"})");
  auto& boot = engine::SceneObject::Create("Boot").AddComponent<FakeBootScreen>();
  engine::Json doc = engine::Json::parse(R"({
    "name": "Boot",
    "objects": [{"name": "GameSdk", "components": [{"type": "GameSdk", "fields": {
      "IsDebug": false, "ServerUrl": "http://unused.test/v.php", "ServerTypeUrl": 1,
      "AppChannel": "store", "UseThinking": false, "PublisherHost": "pub.test"}}]}]})");
  doc["objects"][0]["components"][0]["fields"]["MakerHost"] =
      "127.0.0.1:" + std::to_string(server_.port());
  engine::SceneManager::LoadScene(doc, engine::LoadMode::Additive);
  ASSERT_TRUE(GameSdk::Instance());
  GameSdk& sdk = *GameSdk::Instance();
  EXPECT_FALSE(sdk.UseThinking);  // read by the analytics variant only
  EXPECT_EQ(
      korvo::ServerTypeEndpoint(korvo::enServerTypeUrl::OBOneSdk, sdk.MakerHost, sdk.PublisherHost),
      "https://pub.test:1023/ob.php");

  sdk.InitSdk();
  EXPECT_FALSE(sdk.SdkInitEnd);  // not in debug mode: the SDK raises the signal, not the request
  ASSERT_TRUE(StepUntil([&] { return boot.calls > 0; }));
  // The maker's endpoint of "Develop" replaced the configured URL; the channel is the scene's.
  EXPECT_EQ(server_.Targets(),
            std::vector<std::string>{"/tolvane/dld.php?channel=store&version=1.2.3&device=NONE"});
  EXPECT_EQ(sdk.CdnUrl, "http://cdn.test/");
  EXPECT_FALSE(boot.sawReady);
}

}  // namespace
