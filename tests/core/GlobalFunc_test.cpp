#include "core/GlobalFunc.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>

#include "core/LocalDataMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Prefs.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RecordingBridge.h"

namespace {

namespace fs = std::filesystem;
using android::JavaObject;
using android::RecordingBridge;
using engine::Application;
using engine::LogLevel;
using engine::Platform;
using korvo::GlobalFunc;

class GlobalFuncTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("korvo_gf_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    ASSERT_TRUE(engine::Prefs::Open(dir_ / "prefs.db"));
    bridge_ = std::make_shared<RecordingBridge>();
    android::Bridge::SetCurrent(bridge_);
    activity_ = bridge_->MakeObject("com.korvo.MainActivity");
    bridge_->SetActivity(activity_);
  }
  void TearDown() override {
    android::Bridge::SetCurrent(nullptr);
    engine::Prefs::Close();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::shared_ptr<RecordingBridge> bridge_;
  JavaObject activity_;
};

TEST_F(GlobalFuncTest, StartUpFlags) {
  EXPECT_FALSE(GlobalFunc::DEBUG);
  EXPECT_FALSE(GlobalFunc::IsEditor);
  EXPECT_EQ(GlobalFunc::FPS, 60);
  EXPECT_EQ(GlobalFunc::AppVersion, "0.0.0");
  EXPECT_EQ(GlobalFunc::ResVersion, "-1");
  EXPECT_FALSE(GlobalFunc::IS_PAUSE_GAME);
  EXPECT_FALSE(GlobalFunc::IS_FIGHT_STATE);
  EXPECT_FALSE(GlobalFunc::IsFightReplayer);
  EXPECT_EQ(GlobalFunc::GameSceneName, "map2d01");
  EXPECT_EQ(GlobalFunc::Test_Level_ID, 0);
  EXPECT_EQ(GlobalFunc::CUR_SELECT_LEVEL_ID, 1);
  EXPECT_EQ(GlobalFunc::WORLD_BOSS_LEVEL, 0);
  EXPECT_EQ(GlobalFunc::UNIT_HP_SHOW_TIME, 1.0f);
  EXPECT_EQ(GlobalFunc::LAST_TIME_SCALE, -1.0f);
  EXPECT_TRUE(GlobalFunc::SHOW_DAMGE_SKIP_WORD);
  EXPECT_TRUE(GlobalFunc::SHOW_FIGHT_CHAR_HEAD);
  EXPECT_FALSE(GlobalFunc::JAVA_OBJECT());
}

TEST_F(GlobalFuncTest, DeviceIdByPlatform) {
  bridge_->Return("GetPhoneUUID", std::string("uuid-1"));
  Application::SetPlatform(Platform::Android);
  EXPECT_EQ(GlobalFunc::GetDeviceID(), "ANDROID_NONE");  // before the activity is known
  EXPECT_TRUE(bridge_->Calls().empty());
  GlobalFunc::JAVA_OBJECT() = activity_;
  EXPECT_EQ(GlobalFunc::GetDeviceID(), "uuid-1");
  ASSERT_EQ(bridge_->CallsTo("GetPhoneUUID").size(), 1u);
  EXPECT_EQ(bridge_->CallsTo("GetPhoneUUID")[0].target, activity_);

  for (Platform p : {Platform::IPhone, Platform::LinuxPlayer, Platform::OSXPlayer}) {
    Application::SetPlatform(p);
    EXPECT_EQ(GlobalFunc::GetDeviceID(), "NONE") << engine::PlatformName(p);
  }
}

// GetDeviceID on Windows, in a child process with a network namespace of its own: its only
// interface is a loopback device, which has no hardware address. Empty when the namespace
// cannot be made (no privilege for it).
std::optional<std::string> WindowsDeviceIdWithoutNetwork() {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  // The child gets its own copy of the process, so the platform change and the loss of the network
  // stay out of the parent's later tests.
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Application::SetPlatform(Platform::WindowsPlayer);
    // The "id:" mark tells an answer, even an empty one, from "-", which means the namespace was
    // refused.
    const std::string out = unshare(CLONE_NEWNET) == 0 ? "id:" + GlobalFunc::GetDeviceID() : "-";
    const ssize_t written = write(fds[1], out.data(), out.size());
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process.
    _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  // read reports the end only when no write end is open, so the parent has to close its own copy
  // or the loop below would wait forever.
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Collects the child so that no zombie stays behind. The status is not looked at; output without
  // the mark already counts as no result.
  waitpid(pid, &status, 0);
  if (out.rfind("id:", 0) != 0) return std::nullopt;
  return out.substr(3);
}

TEST_F(GlobalFuncTest, WindowsDeviceIdIsTheMacAddressOrWinNotMac) {
  for (Platform p : {Platform::WindowsPlayer, Platform::WindowsEditor}) {
    Application::SetPlatform(p);
    const std::string mac = GlobalFunc::GetMacAddress();
    // The comparison below would prove little with an empty address, so a machine with a hardware
    // address is a precondition.
    ASSERT_FALSE(mac.empty()) << "this machine has no interface with a hardware address";
    EXPECT_EQ(GlobalFunc::GetDeviceID(), mac);
  }
  const std::optional<std::string> isolated = WindowsDeviceIdWithoutNetwork();
  // Making a namespace needs privileges that a test machine may not grant; the part above has been
  // checked by then.
  if (!isolated) GTEST_SKIP() << "no network namespace could be made";
  EXPECT_EQ(*isolated, "WIN_NOT_MAC");
}

TEST_F(GlobalFuncTest, DeviceIdNeverThrows) {
  Application::SetPlatform(Platform::Android);
  GlobalFunc::JAVA_OBJECT() = activity_;
  struct Case {
    std::function<android::Value(const android::CallRecord&)> reply;
    std::string id;
    std::string errorLine;  // after "GetDeviceID error:", or "" for none
  };
  const Case cases[] = {
      {[](const auto&) { return android::Value(std::string("uuid-2")); }, "uuid-2", ""},
      {[](const auto&) { return android::Value(); }, "", ""},  // a null id
      {[](const auto&) -> android::Value {
         throw android::JavaException("java.lang.SecurityException", "denied");
       },
       "NONE", "java.lang.SecurityException: denied"},
      {[](const auto&) { return android::Value(int32_t{7}); }, "NONE",
       "java.lang.ClassCastException"},
      {[](const auto&) -> android::Value { throw std::bad_alloc(); }, "NONE", "std::bad_alloc"},
      {[](const auto&) -> android::Value { throw 42; }, "NONE", "unknown exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " / " + c.errorLine);
    bridge_->Handle("GetPhoneUUID", c.reply);
    engine::ConsoleCapture capture;
    EXPECT_EQ(GlobalFunc::GetDeviceID(), c.id);
    const auto errors = capture.Lines(LogLevel::Error);
    if (c.errorLine.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(
          errors[0].rfind("<color=#db4259>[Error]</color> GetDeviceID error:" + c.errorLine, 0), 0u)
          << errors[0];
    }
  }
}

TEST_F(GlobalFuncTest, MacAddressChoice) {
  using Info = korvo::NetworkInterfaceInfo;
  struct Case {
    std::vector<Info> interfaces;
    std::string expected;
  };
  // The list is taken in order: "lo" without an address is passed over and eth0 wins before wlan0.
  // The name en0 ends the search at once, so its empty address is returned although eth0 has one.
  const Case cases[] = {
      {{}, ""},
      {{{"lo", ""}, {"eth0", "0A1B2C3D4E5F"}, {"wlan0", "111111111111"}}, "0A1B2C3D4E5F"},
      {{{"en0", ""}, {"eth0", "0A1B2C3D4E5F"}}, ""},  // en0 is taken even without an address
      {{{"lo", ""}, {"tun0", ""}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GlobalFunc::PickMacAddress(c.interfaces), c.expected);

  // The real address depends on the machine, so only its form is checked: pairs of upper-case hex
  // digits. An empty result passes as well.
  std::string mac = GlobalFunc::GetMacAddress();
  bool upperHex = std::all_of(mac.begin(), mac.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  });
  EXPECT_TRUE(mac.size() % 2 == 0 && upperHex) << mac;
  for (const auto& info : GlobalFunc::ListNetworkInterfaces()) {
    if (info.description == "lo") {
      EXPECT_EQ(info.physicalAddress, "");
    }
  }
}

TEST_F(GlobalFuncTest, DisplayOptionsStoreAndClear) {
  GlobalFunc::loadDate();  // absent: both true
  EXPECT_TRUE(GlobalFunc::SHOW_DAMGE_SKIP_WORD);
  EXPECT_TRUE(GlobalFunc::SHOW_FIGHT_CHAR_HEAD);
  // SetBool adds "Bool" to the key, which is why the store below shows "_set_headBool".
  korvo::LocalDataMgr::SetBool("_set_head", false);
  GlobalFunc::loadDate();
  EXPECT_FALSE(GlobalFunc::SHOW_FIGHT_CHAR_HEAD);

  engine::Prefs::SetString("Localization.language", "en");
  korvo::LocalDataMgr::SetString("__device_id__", "id");
  korvo::LocalDataMgr::SetBool("__UserAgree__", true);
  GlobalFunc::clearData();
  // clearData empties the store, including keys written by others, and then stores the two display
  // options again from memory. The head option is False there because loadDate had just read it as
  // false.
  EXPECT_EQ(engine::Prefs::Keys(), (std::vector<std::string>{"_set_damgeBool", "_set_headBool"}));
  EXPECT_EQ(engine::Prefs::GetString("_set_damgeBool"), "True");
  EXPECT_EQ(engine::Prefs::GetString("_set_headBool"), "False");
}

TEST_F(GlobalFuncTest, GameQualityLogsTheChange) {
  engine::ConsoleCapture capture;
  GlobalFunc::SetGameQuality(false);
  EXPECT_EQ(Application::GetQualityLevel(), 0);
  GlobalFunc::SetGameQuality(true);
  EXPECT_EQ(Application::GetQualityLevel(), 2);
  // The old level comes first in the line, so the test relies on the quality being 2 when it
  // starts.
  EXPECT_EQ(capture.Lines(LogLevel::Info),
            (std::vector<std::string>{"[GameLog] change korvo Quality:2=>0",
                                      "[GameLog] change korvo Quality:0=>2"}));
}

TEST_F(GlobalFuncTest, LogViewerSwitch) {
  struct Viewer : korvo::DebugLogViewer {
    std::vector<std::string> calls;
    void SetActive(bool a) override { calls.push_back(a ? "on" : "off"); }
    void ShowWindow() override { calls.push_back("show"); }
  } viewer;
  GlobalFunc::OpenDebugUI(true);  // no viewer: nothing
  GlobalFunc::SetLogViewer(&viewer);
  GlobalFunc::SetShowDebugUI(false);
  GlobalFunc::OpenDebugUI(true);
  GlobalFunc::OpenDebugUI(false);
  // SetShowDebugUI(false) gives the first "off". Opening gives "on" and then "show", in that
  // order, and closing gives the last "off" without touching the window.
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"off", "on", "show", "off"}));
}

TEST_F(GlobalFuncTest, StartShockCallsTheActivity) {
  GlobalFunc::StartShock(300);  // no activity yet
  EXPECT_TRUE(bridge_->Calls().empty());
  GlobalFunc::JAVA_OBJECT() = activity_;
  GlobalFunc::StartShock(300);
  ASSERT_EQ(bridge_->Calls().size(), 1u);
  const auto& call = bridge_->Calls()[0];
  EXPECT_EQ(call.kind, android::CallRecord::Kind::Call);
  EXPECT_EQ(call.target, activity_);
  EXPECT_EQ(call.member, "StartShock");
  EXPECT_EQ(call.args, (android::Args{std::vector<int64_t>{1, 300}, int32_t{-1}}));
}

class KeyboardHeightTest : public GlobalFuncTest {
 protected:
  void SetUp() override {
    GlobalFuncTest::SetUp();
    player_ = bridge_->MakeObject("com.korvo.Player");
    view_ = bridge_->MakeObject("android.view.View");
    dialog_ = bridge_->MakeObject("android.app.Dialog");
    window_ = bridge_->MakeObject("android.view.Window");
    decor_ = bridge_->MakeObject("android.view.DecorView");
    bridge_->Return(activity_, GlobalFunc::kPlayerField, player_);
    bridge_->Return(player_, "getView", view_);
    bridge_->Return(player_, "mSoftInputDialog", dialog_);
    bridge_->Return(dialog_, "getWindow", window_);
    bridge_->Return(window_, "getDecorView", decor_);
    bridge_->Return(decor_, "getHeight", int32_t{300});
    bridge_->ReturnForClass("android.graphics.Rect", "height", int32_t{1500});
    Application::SetDisplaySystemHeight(1920);
    GlobalFunc::JAVA_OBJECT() = activity_;
  }
  JavaObject player_, view_, dialog_, window_, decor_;
};

TEST_F(KeyboardHeightTest, ComputedFromTheViewChain) {
  // Decor height plus display height minus visible height: 300 + 1920 - 1500 = 720.
  EXPECT_EQ(GlobalFunc::GetKeyboardHeight(), 300 + 1920 - 1500);
  auto fills = bridge_->CallsTo("getWindowVisibleDisplayFrame");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].target, view_);
  auto rect = std::get<JavaObject>(fills[0].args.at(0));
  EXPECT_EQ(rect.ClassName(), "android.graphics.Rect");
  // The rectangle that is measured must be the same object that the view filled in.
  EXPECT_EQ(bridge_->CallsTo("height").at(0).target, rect);
}

TEST_F(KeyboardHeightTest, MissingPiecesGiveZeroOrSkipTheDecorView) {
  bridge_->Return(window_, "getDecorView", JavaObject());
  EXPECT_EQ(GlobalFunc::GetKeyboardHeight(), 0 + 1920 - 1500);
  bridge_->Return(player_, "mSoftInputDialog", JavaObject());
  EXPECT_EQ(GlobalFunc::GetKeyboardHeight(), 0);
  GlobalFunc::JAVA_OBJECT() = nullptr;
  bridge_->ClearCalls();
  EXPECT_EQ(GlobalFunc::GetKeyboardHeight(), 0);
  EXPECT_TRUE(bridge_->Calls().empty());
}

TEST_F(KeyboardHeightTest, AThrowingBridgeGivesZeroAndALogLine) {
  bridge_->Throw(view_, "getWindowVisibleDisplayFrame", "java.lang.IllegalStateException",
                 "detached");
  engine::ConsoleCapture capture;
  EXPECT_EQ(GlobalFunc::GetKeyboardHeight(), 0);
  EXPECT_TRUE(capture.Has(LogLevel::Error,
                          "<color=#db4259>[Error]</color> GetKeyboardHeight error:"
                          "java.lang.IllegalStateException: detached"));
}

}  // namespace
