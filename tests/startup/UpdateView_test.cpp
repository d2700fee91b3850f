// The boot screen in the authored boot scene, against the local version service: the start-up
// gate, the app-version check and its branches, the agreement panel, and the progress texts.

#include "startup/UpdateView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/LocalDataMgr.h"
#include "platform/engine/Console.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Slider.h"
#include "startup/UpdatePercent.h"
#include "tests/startup/BootSceneFixture.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {
namespace {

class UpdateViewTest : public BootSceneTest {
 protected:
  void SetUp() override {
    BootSceneTest::SetUp();
    engine::Application::SetSpawner([this](const std::vector<std::string>& argv) {
      opened_.push_back(argv);
      return true;
    });
  }
  // Waits for the version record to arrive at the facade.
  void WaitForRecord() {
    ASSERT_TRUE(
        StepUntil([] { return GameSdk::Instance() && GameSdk::Instance()->ServerVersionInfo; }));
  }
  bool Visible(const engine::Component* c) const { return c && c->Object().activeSelf(); }
  std::vector<std::vector<std::string>> opened_;
};

// The facade with its ready signal reachable, as the publisher variant raises it once its SDK
// has started.
class ReadySignalSdk : public GameSdk {
 public:
  using GameSdk::setInitEnd;
};

TEST_F(UpdateViewTest, RecordFirstThenTheReadySignal200MsLaterOpensTheGateOnce) {
  engine::TypeRegistry::Register<ReadySignalSdk>("ReadySignalSdk").Inherit<GameSdk>();
  StartServer({}, "1.0.0");
  LoadBootScene(/*debug=*/false, "ReadySignalSdk");
  StepFrames(1);  // first enable
  EXPECT_EQ(GlobalFunc::AppVersion, "1.2.3");
  EXPECT_EQ(GlobalFunc::ResVersion, "0");
  EXPECT_EQ(view_->version->text(), "App:1.2.3 Res:0");
  EXPECT_FALSE(Visible(view_->m_InstallApkView.Get()));
  EXPECT_FALSE(Visible(view_->buttonStart.Get()));
  EXPECT_FALSE(Visible(view_->progressBar.Get()));

  WaitForRecord();
  StepFrames(2);
  EXPECT_FALSE(HasStep(6));  // the record's own call found no signal

  // The SDK has started: the signal reaches the boot screen of the scene 200 ms later.
  auto* sdk = dynamic_cast<ReadySignalSdk*>(GameSdk::Instance().Get());
  ASSERT_NE(sdk, nullptr);
  sdk->setInitEnd();
  StepFrames(11);  // 183 ms
  EXPECT_FALSE(sdk->SdkInitEnd);
  EXPECT_FALSE(HasStep(6));
  StepFrames(2);  // 217 ms
  EXPECT_TRUE(sdk->SdkInitEnd);
  std::vector<int> ids = StepIds();
  ids.resize(std::min<size_t>(ids.size(), 6));  // the update runs on in the same frame
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 6, 7, 10}));
  EXPECT_EQ(Steps()[3], (ReportStep{6, "sdk初始化结束"}));
  EXPECT_EQ(Steps()[4], (ReportStep{7, "检测apk版本"}));
  EXPECT_EQ(updater_->baseURL, server_->CdnUrl());
  EXPECT_EQ(updater_->_mode, enAssetLoadMode::Build);
  EXPECT_TRUE(Visible(view_->progressBar.Get()));
  EXPECT_EQ(view_->progressText->text(), "0%");  // the bar shows its percentage at once
  EXPECT_FALSE(Visible(view_->buttonStart.Get()));

  sdk->setInitEnd();  // a second signal (a second SDK start) does nothing more
  StepFrames(15);
  EXPECT_EQ(CountStep(6), 1);
  EXPECT_EQ(CountStep(10), 1);
}

TEST_F(UpdateViewTest, AnAppVersionThatCannotBeReadShowsTheVersionErrorAndTheBootGoesOn) {
  StartServer({}, "1.0.0");
  engine::Application::SetVersion("");
  engine::ConsoleCapture console;
  LoadBootScene();
  StepFrames(1);  // first enable
  EXPECT_EQ(view_->version->text(), "版本错误");
  EXPECT_EQ(GlobalFunc::AppVersion, "0.0.0");  // not replaced by a version that is not one
  // The gate still opens; the app-version check then cannot compare and stops the boot.
  ASSERT_TRUE(StepUntil([&] { return HasStep(6); }));
  EXPECT_EQ(Phase(), BootPhase::Failed);
  EXPECT_EQ(Reason().rfind("check apk version failed: ", 0), 0u) << Reason();
  EXPECT_EQ(view_->version->text(), "版本错误");
  EXPECT_FALSE(HasStep(10));
}

TEST_F(UpdateViewTest, InDebugModeTheGateOpensWhenTheRecordArrives) {
  StartServer({}, "1.2.3");
  engine::ConsoleCapture console;
  LoadBootScene(/*debug=*/true);
  EXPECT_TRUE(GameSdk::Instance()->SdkInitEnd);  // raised at creation
  ASSERT_TRUE(StepUntil([&] { return HasStep(6); }));
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "check apk version:1.2.3 == 1.2.3"));
  EXPECT_TRUE(HasStep(10));  // handed over to the package update
  EXPECT_FALSE(HasStep(8));
}

TEST(AppVersionNumberTest, ComparesComponentsWithMissingOnesLowest) {
  struct Case {
    const char* app;
    const char* record;
    bool appLower;
  } cases[] = {
      {"1.2.3", "1.2.3", false},  {"1.2.3", "1.2.4", true},  {"1.2.3", "1.3", true},
      {"1.2", "1.3", true},       {"1.0", "1.0.0", true},    {"1.0.0", "1.0", false},
      {"1.2.3", "1.2.3.0", true}, {"2.0", "1.9.9.9", false}, {"01.2", "1.2", false},
      {"1.10", "1.9", false},
  };
  for (const auto& c : cases) {
    auto app = AppVersionNumber::Parse(c.app);
    auto record = AppVersionNumber::Parse(c.record);
    EXPECT_EQ(app.Compare(record) < 0, c.appLower) << c.app << " vs " << c.record;
  }
  EXPECT_EQ(AppVersionNumber::Parse("01.002.3").ToString(), "1.2.3");
  for (const char* bad :
       {"", "1", "1.2.3.4.5", "1..2", "1.-2", "a.b", "1.2 ", " 1.2", "1.2.", "1.99999999999"}) {
    EXPECT_THROW(AppVersionNumber::Parse(bad), FormatError) << bad;
  }
}

TEST_F(UpdateViewTest, AnOlderAppOnTheLocalNetworkInstallsAtOnce) {
  struct Case {
    std::string apk;
    bool enableInstall;
    bool installer;
  } cases[] = {
      {"http://127.0.0.1:1/app.apk", true, true},
      {"http://127.0.0.1:1/store-page", true, false},
      {".apk-only", true, false},  // ".apk" must come after the first character
      {"http://127.0.0.1:1/app.apk", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apk);
    TearDown();
    SetUp();
    opened_.clear();
    auto& server = StartServer({}, "1.2.4");
    server.SetRecordMember("apk", c.apk);
    LoadBootScene();
    updater_->EnableApkInstall = c.enableInstall;
    ASSERT_TRUE(StepUntil([&] { return HasStep(9); }));
    EXPECT_EQ(Tips(), "更新版本后才能进入游戏");
    EXPECT_EQ(Phase(), BootPhase::AppUpdateRequired);
    EXPECT_EQ(Reason(), "app 1.2.3, newest 1.2.4, package " + c.apk);
    EXPECT_EQ(Steps().back(), (ReportStep{9, "开始更新APK"}));
    EXPECT_EQ(CountStep(8), 1);
    EXPECT_FALSE(HasStep(10));  // no package update in this run
    if (c.installer) {
      EXPECT_TRUE(view_->m_InstallApkView->Object().activeSelf());
      EXPECT_TRUE(opened_.empty());
    } else {
      EXPECT_FALSE(view_->m_InstallApkView->Object().activeSelf());
      EXPECT_EQ(opened_, (std::vector<std::vector<std::string>>{{"xdg-open", c.apk}}));
    }
  }
}

TEST_F(UpdateViewTest, OnMobileDataTheUpdateIsAskedFor) {
  engine::Application::SetInternetReachability(engine::NetworkReachability::ViaCarrierDataNetwork);
  auto& server = StartServer({}, "1.3");
  server.SetRecordMember("apk", "http://127.0.0.1:1/page");
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(8); }));
  auto box = Dialog("版本更新", "发现新版本，是否更新？", "更新", "退出");
  ASSERT_TRUE(box);
  EXPECT_FALSE(HasStep(9));
  box->HandleEvent(EventId::Ok);
  EXPECT_TRUE(HasStep(9));
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_FALSE(engine::Application::IsQuitting());

  TearDown();
  SetUp();
  engine::Application::SetInternetReachability(engine::NetworkReachability::ViaCarrierDataNetwork);
  StartServer({}, "1.3");
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(8); }));
  EXPECT_EQ(Phase(), BootPhase::AppUpdateRequired);  // decided before the question
  box = Dialog("版本更新", "发现新版本，是否更新？", "更新", "退出");
  ASSERT_TRUE(box);
  box->HandleEvent(EventId::No);
  EXPECT_TRUE(engine::Application::IsQuitting());
  EXPECT_FALSE(HasStep(9));
}

TEST_F(UpdateViewTest, AnUnreadableVersionShowsTheFailureAndGoesNoFurther) {
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing" : "unparsable");
    TearDown();
    SetUp();
    auto& server = StartServer({}, "1.2.x");
    if (missing) server.RemoveRecordMember("version");
    engine::ConsoleCapture console;
    LoadBootScene();
    ASSERT_TRUE(StepUntil([&] { return HasStep(6); }));
    StepFrames(3);
    EXPECT_EQ(Tips(), "资源加载失败");
    EXPECT_TRUE(console.Contains("check apk version failed"));
    EXPECT_EQ(Phase(), BootPhase::Failed);
    EXPECT_EQ(Reason().rfind("check apk version failed: ", 0), 0u) << Reason();
    EXPECT_FALSE(HasStep(7));
    EXPECT_FALSE(HasStep(10));
  }
}

TEST_F(UpdateViewTest, DecliningTheAgreementAsksAgainAndAcceptingRequestsTheRecordAgain) {
  StartServer({}, "1.2.3");
  LoadBootScene(/*debug=*/false);
  ASSERT_TRUE(StepUntil(
      [&] { return server_->Queries().size() == 1 && GameSdk::Instance()->ServerVersionInfo; }));
  engine::SceneObject* panel = view_->_UserAgree.Get();
  ASSERT_NE(panel, nullptr);
  panel->SetActive(true);

  view_->OnClickUserAgree(false);
  EXPECT_FALSE(panel->activeSelf());
  auto box = Dialog("提示", "您必须同意用户协议才能继续游戏", "确定", "取消");
  ASSERT_TRUE(box);
  box->HandleEvent(EventId::Ok);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FALSE(engine::Application::IsQuitting());

  view_->OnClickUserAgree(false);
  box = Dialog("提示", "您必须同意用户协议才能继续游戏", "确定", "取消");
  ASSERT_TRUE(box);
  box->HandleEvent(EventId::No);
  EXPECT_TRUE(engine::Application::IsQuitting());

  GameSdk::Instance()->IsDebug = true;  // the second request raises the signal with it
  view_->OnClickUserAgree(true);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(engine::Prefs::GetString("__UserAgree__Bool", ""), "True");
  ASSERT_TRUE(StepUntil([&] { return server_->Queries().size() == 2 && HasStep(6); }));
  StepFrames(5);
  EXPECT_EQ(CountStep(6), 1);
  EXPECT_EQ(CountStep(10), 1);
}

TEST(UpdateViewProgressTest, PercentTextsRoundInSinglePrecisionToTwoDecimals) {
  struct Case {
    float progress;
    const char* text;
  } cases[] = {
      {0.5f, "50%"}, {0.12345f, "12.35%"}, {0.999f, "99.9%"},    {1.0f, "100%"},
      {0.0f, "0%"},  {0.001f, "0.1%"},     {0.33333f, "33.33%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateView::FormatPercent(c.progress), c.text) << c.progress;
}

TEST_F(UpdateViewTest, TheCallsOfferedToTheGameLogicDriveTheWidgetsTheSceneAuthored) {
  // Checked on the scene's own objects, found by their paths: a reference bound to the wrong
  // widget (the percentage for the tips, the bar for the start button) shows here.
  StartServer({}, "1.2.3");
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(10); }));  // the update has begun
  auto text = [](const char* path) {
    engine::SceneObject* o = engine::SceneObject::Find(path);
    ui::Text* t = o ? o->GetComponent<ui::Text>() : nullptr;
    return t ? t->text() : std::string("<none>");
  };
  auto active = [](const char* path) {
    engine::SceneObject* o = engine::SceneObject::Find(path);
    return o && o->activeSelf();
  };
  engine::SceneObject* bar = engine::SceneObject::Find("UpdateView/ProgressBar");
  ASSERT_NE(bar, nullptr);

  view_->OnProgress(0.12345f);
  EXPECT_FLOAT_EQ(bar->GetComponent<ui::Slider>()->value(), 0.12345f);
  EXPECT_EQ(text("UpdateView/ProgressBar/ProgressText"), "12.35%");
  view_->OnMessage("hello");
  EXPECT_EQ(text("UpdateView/Tips"), "hello");
  EXPECT_EQ(text("UpdateView/ProgressBar/ProgressText"), "12.35%");

  EXPECT_FALSE(active("UpdateView/BtnStart"));
  view_->OnClear();
  EXPECT_TRUE(active("UpdateView/BtnStart"));
  EXPECT_TRUE(active("UpdateView/ProgressBar"));
  view_->OnStart();
  EXPECT_FALSE(active("UpdateView/BtnStart"));
  EXPECT_TRUE(active("UpdateView/ProgressBar"));
  EXPECT_EQ(text("UpdateView/Tips"), "hello");
}

TEST(UpdatePercentTest, ReadsAreCappedAtOneWithNoLowerBound) {
  korvo::test::ScopedContext context;
  auto& p = UpdatePercent::GetInstance();
  EXPECT_EQ(&p, &UpdatePercent::GetInstance());
  p.SetPercent(1.7f);
  EXPECT_EQ(p.Percent(), 1.0f);
  p.SetPercent(-0.5f);
  EXPECT_EQ(p.Percent(), -0.5f);
  p.SetPercent(0.25f);
  EXPECT_EQ(p.Percent(), 0.25f);
}

// A host for running the update-finish routine as the updater does.
class RoutineHost : public engine::Component {};

TEST_F(UpdateViewTest, UpdateFinishShowsTheFailureAlsoWhenTheLogicCannotBeLoaded) {
  StartServer();
  // No SDK signal outside debug mode: the gate stays shut whenever the version record arrives,
  // so the boot's own update never runs beside the routine under test (in debug mode a record
  // arriving during these frames started it, and its failure could be published first).
  LoadBootScene(/*debug=*/false);
  auto& host = engine::SceneObject::Create("Host").AddComponent<RoutineHost>();

  host.StartRoutine(view_->OnUpdateFinish(false));
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_FALSE(BaseBehaviour::GAME_INIT_FLAGE);

  // No package holds the logic modules: the loader fails and the failure is shown.
  view_->OnMessage("资源检测完成");
  engine::ConsoleCapture console;
  host.StartRoutine(view_->OnUpdateFinish(true));
  StepFrames(10);
  EXPECT_TRUE(BaseBehaviour::GAME_INIT_FLAGE);
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_TRUE(console.Contains("DLL not found in: "));
  EXPECT_EQ(Phase(), BootPhase::Failed);  // published by the loader
  EXPECT_EQ(Reason(), "DLL not found in: Assets/HotUpdateResources/Dll/FightCore.dll.bytes");
  EXPECT_FALSE(HasStep(19));
  EXPECT_FALSE(HasStep(6));  // the boot's own update never began
}

}  // namespace
}  // namespace korvo::test
