#include "startup/GameSdkVesk.h"

#include <exception>
#include <utility>

#include "core/GameLog.h"
#include "core/LocalDataMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/sdk/OMSDKCore.h"
#include "platform/sdk/OMServices.h"
#include "startup/GameReport.h"
#include "startup/MessageBox.h"

namespace korvo {
namespace {

constexpr const char* kDeviceIdKey = "__device_id__";

std::string Flag(bool b) {
  return b ? "True" : "False";
}

// Dialogs of the SDK bridge; a missing dialog template is logged, not thrown into the SDK.
std::shared_ptr<MessageBox> ShowDialog(const std::string& title, const std::string& content,
                                       const std::string& ok, const std::string& no) {
  try {
    return MessageBox::Show(title, content, ok, no);
  } catch (const std::exception& e) {
    GameLog::Error(std::string("GameSdkVesk: no dialog: ") + e.what());
    return nullptr;
  }
}

}  // namespace

void GameSdkVesk::InitSdk() {
  // The start report and the base class's own start-up run in debug mode too; only the publisher
  // SDK is left out there. _account then stays null.
  GameReport::Instance().GameInitReport(enGameInitReportType::start, "开始游戏", 0);
  GameSdkThinking::InitSdk();
  if (IsDebug) return;
  // The hooks go in before OMSDKCore::Init, so a login or real-name callback raised during the
  // start already finds its handler.
  initAccount();
  initAddiction();
  auto& privacy = sdk::OMPersonalPrivacySettingService::Instance();
  privacyHandlers_.push_back(
      privacy.OnClose.Subscribe([] { GameLog::Log("Personal Privacy Setting window did close"); }));
  privacyHandlers_.push_back(
      privacy.OnShow.Subscribe([] { GameLog::Log("Personal Privacy Setting window did open"); }));
  GameLog::Log("OMSDKCore.Init()");
  engine::Ref<GameSdkVesk> self(this);
  sdk::OMSDKCore::Init(
      [self](const sdk::OMInitSuccessInfo& record) {
        if (self) self->onInitSuccess(record);
      },
      [self](int32_t code, const std::string& message) {
        if (self) self->onInitFail(code, message);
      });
}

// Keeps the whole record in info and copies the ids into SdkInfo. setInitEnd comes last because it
// leads to the SDK-ready signal, and whoever reacts to that must find the ids filled in.
void GameSdkVesk::onInitSuccess(const sdk::OMInitSuccessInfo& record) {
  GameReport::Instance().GameInitReport(enGameInitReportType::init_sdk, "sdk初始化成功", 0);
  GameLog::Log("deviceID = " + record.DeviceID + "--installID =  " + record.InstallID +
               "--kaID = " + record.KaID + "--userUniqueID=" + record.UserUniqueID);
  info = record;
  SdkInfo.DeviceID = record.DeviceID;
  // The device id is also written to local data, so it can be read by key without going through
  // this object.
  LocalDataMgr::SetString(kDeviceIdKey, record.DeviceID);
  SdkInfo.InstallID = record.InstallID;
  SdkInfo.KaID = record.KaID;
  SdkInfo.UserUniqueID = record.UserUniqueID;
  setInitEnd();
}

void GameSdkVesk::onInitFail(int32_t code, const std::string& message) {
  GameReport::Instance().GameInitReport(enGameInitReportType::init_sdk, "sdk初始化失败", 1);
  const std::string reason =
      "Init Fail errCode = " + std::to_string(code) + ", errMessage = " + message;
  GameLog::Error(reason);
  FailBoot(reason);
  ShowDialog("错误", "sdk初始化失败：" + message, "取消", "确认");
}

void GameSdkVesk::initAccount() {
  _account = std::make_unique<sdk::OMAndroidAccount>();
  auto& h = sdk::OMAbsAccount::Global();
  engine::Ref<GameSdkVesk> self(this);
  h.loginSuccess = [self](const sdk::OMUserInfo& user, sdk::OMLoginInvokeMode mode) {
    if (!self) return;
    self->LoginArgs = std::make_shared<LoginUserArgs>(user);
    self->LoginArgs->Dept = "vesk";
    const auto args = self->LoginArgs;
    switch (mode) {
      case sdk::OMLoginInvokeMode::NormalLogin:
        if (self->onLoginSuccess) self->onLoginSuccess(args);
        break;
      case sdk::OMLoginInvokeMode::AccountBind:
        if (self->onVisitorBindSuccess) self->onVisitorBindSuccess(args);
        break;
      case sdk::OMLoginInvokeMode::SwitchAccount:
        if (self->onSwitchAccountSuccess) self->onSwitchAccountSuccess(args);
        break;
    }
    GameReport::Instance().SetLoginArgs();
  };
  h.loginFail = [self](int32_t code, const std::string& message, sdk::OMLoginInvokeMode mode) {
    if (!self) return;
    self->LoginArgs.reset();
    switch (mode) {
      case sdk::OMLoginInvokeMode::NormalLogin:
        if (self->onLoginFail) self->onLoginFail(code, message);
        break;
      case sdk::OMLoginInvokeMode::AccountBind:
        if (self->onVisitorBindFail) self->onVisitorBindFail(code, message);
        break;
      case sdk::OMLoginInvokeMode::SwitchAccount:
        if (self->onSwitchAccountFail) self->onSwitchAccountFail(code, message);
        break;
    }
  };
  h.loginBoxShown = [] {
    if (GameSdk::Instance() && GameSdk::Instance()->onLoginBoxPop)
      GameSdk::Instance()->onLoginBoxPop();
  };
}

// Treats the player as a minor until the real-name callback reports otherwise. A failed check
// leaves IsAdult as it was and only shows a toast.
void GameSdkVesk::initAddiction() {
  SdkInfo.IsAdult = false;
  auto& h = sdk::OMAbsRealName::Global();
  engine::Ref<GameSdkVesk> self(this);
  h.realNameSuccess = [self](bool adult, const sdk::OMAbsRealName::Reward& /*reward*/) {
    GameLog::Log("OMAbsRealName.GlobalRealNameSuccessCallback " + Flag(adult));
    if (self) self->SdkInfo.IsAdult = adult;
  };
  h.realNameFail = [self](int32_t code, const std::string& message) {
    GameLog::Log("OMAbsRealName.GlobalRealNameFailCallback " + std::to_string(code) + message);
    if (self && self->onShowToast) self->onShowToast("防沉迷认证失败：" + message);
  };
  h.antiAddiction = [] {
    GameLog::Log("OMAbsRealName.AntiAddictionCallback ");
    GameReport::Instance().GameInitReport(enGameInitReportType::adult_quit, "防沉迷限制游戏", 0);
    // ShowDialog returns null when the dialog cannot be built, so the handler is attached only to
    // an existing box.
    if (auto box = ShowDialog("防沉迷认证", "当前状态不能继续游戏！", "确定", "取消"))
      box->onComplete += [](EventId) { engine::Application::Quit(); };
    engine::Application::Quit();
  };
}

void GameSdkVesk::initPush() {
  auto& push = sdk::OMSDKPush::GetPushService();
  push.Android_RegisterPushHandler(
      [](const sdk::OMPushClickInfo& i) {
        sdk::OMDebugLog::D("OM_Push-onNotificationClick : from = " + i.from +
                           "--title = " + i.title + "--text = " + i.text +
                           "--imgUrl = " + i.imgUrl + "--uri = " + i.uri + " --msgId = " + i.msgId);
        sdk::OMSDKPush::GetPushService().Android_StartLaunchActivity();
      },
      [](const sdk::OMPushMessage& m) {
        sdk::OMDebugLog::D("OM_Push-PushMessageArriveCallback : from = " + m.from + "--title = " +
                           m.title + "--text = " + m.text + "--imgUrl = " + m.imgUrl +
                           "--openUrl = " + m.openUrl + "--msgId = " + m.msgId);
      });
}

// True means only that the request was passed to the SDK. The outcome arrives through
// onLoginSuccess or onLoginFail. False means debug mode or a call made before initAccount, and
// then neither handler will run.
bool GameSdkVesk::Login() {
  if (IsDebug || !_account) return false;
  _account->NormalLogin();
  return true;
}

// Same guard and same meaning of the result as Login; the outcome comes back with the
// SwitchAccount mode and so reaches the switch handlers.
bool GameSdkVesk::SwitchAccount() {
  if (IsDebug || !_account) return false;
  _account->SwitchAccount();
  return true;
}

// The global feedback hooks are set again on each call, replacing the previous ones. The result is
// true even if the window then fails to open; that failure is only logged.
bool GameSdkVesk::OpenUserFeedback() {
  auto& h = sdk::OMAbsFeedback::Global();
  h.opened = [] { GameLog::Log("反馈系统打开成功"); };
  h.openFail = [](int32_t code, const std::string& message) {
    GameLog::Log("反馈系统打开失败: code=" + std::to_string(code) + ",msg=" + message);
  };
  h.closed = [](bool success) {
    // Auto-rotation is set on every close, whether or not feedback was sent.
    engine::Application::SetScreenOrientation(engine::ScreenOrientation::AutoRotation);
    GameLog::Log("反馈系统关闭,用户反馈成功: " + Flag(success));
  };
  sdk::OMSDKAccount::GetFeedbackService().OpenUserFeedback();
  return true;
}

bool GameSdkVesk::OpenPersonalPrivacySettingsWindow() {
  sdk::OMPersonalPrivacySettingService::Instance().OpenPersonalPrivacySettingsWindow();
  return true;
}

void GameSdkVesk::RequireIDFA(ResultHandler call) {
  GameSdk::RequireIDFA(std::move(call));
}

bool GameSdkVesk::LoadAD(const std::string& rewardName, int32_t rewardAmount,
                         const std::string& mediaExtraKey, const std::string& mediaExtra,
                         ResultHandler loaded) {
  // One ad at a time: while an ad object is held, a new load is refused and loaded is never
  // called. A failed load keeps its object too, so DestroyAD must come before another attempt.
  if (_rewardVideoAd) return false;
  // The ad is created only after the IDFA request has answered, so the true returned below says
  // that loading was begun, not that an ad exists.
  RequireIDFA([this, rewardName, rewardAmount, mediaExtraKey, mediaExtra, loaded](
                  bool ok, const std::string& text) {
    GameLog::Log("idfa info:" + Flag(ok) + "-" + text);
    _rewardVideoAd = sdk::OMSDKAd::GetMediationAdService().CreateRewardVideoAd();
    sdk::OMAbsRewardVideoAd& ad = *_rewardVideoAd;
    const std::string name = rewardName;
    // Builds an event handler that owns copies of its text and the reward name, because the events
    // fire long after this function has returned.
    auto log = [name](const std::string& text) {
      return [text, name] { GameLog::Log(text + name); };
    };
    ad.OnAdVideoDidSkip = log("LoadAD:OnAdVideoDidSkip");
    ad.OnAdLoaded = log("LoadAD:激励视频广告加载成功：");
    // Success is reported when the ad is cached, not at the earlier OnAdLoaded, which is only
    // logged.
    ad.OnRewardAdCached = [name, loaded] {
      GameLog::Log("LoadAD:激励视频广告缓存成功：" + name);
      if (loaded) loaded(true, "OnRewardAdCached");
    };
    ad.OnLoadError = [name, loaded](int32_t code, const std::string& message) {
      GameLog::Log("LoadAD:OnLoadError" + name + ":" + std::to_string(code) + "-" + message);
      // Code and message are joined into one text: code 5 with "no fill" arrives as "5-no fill".
      if (loaded) loaded(false, std::to_string(code) + "-" + message);
    };
    ad.OnAdShow = log("LoadAD:OnAdShow_Interaction");
    ad.OnAdClose = log("LoadAD:OnAdClose_Interaction");
    // Only logs; ShowAD replaces this handler with one that passes the reward on.
    ad.OnRewardAdVerify = [name](bool, int32_t, const std::string&) {
      GameLog::Log("LoadAD:OnRewardAdVerify_Interaction" + name);
    };
    ad.OnVideoError = log("LoadAD:OnVideoError_Interaction");
    ad.OnVideoComplete = log("LoadAD:OnVideoComplete_Interaction");
    ad.OnAdClick = log("LoadAD:OnAdClick_Interaction");
    ad.OnAdShowFail = [name](int32_t code, const std::string& message) {
      GameLog::Log("LoadAD:OnAdShowFail_Interaction" + name + ":" + std::to_string(code) + "-" +
                   message);
    };
    sdk::OMRewardVideoAdRequestParams p;
    p.android_AdId = kAndroidRewardAdId;
    p.ios_AdId = kIosRewardAdId;
    p.expectedImageSize = {1080, 1920};
    p.videoPlayOrientation = 1;
    p.isPopDownLoadWindow = false;
    // Without a login record the request carries the fixed id "develop".
    p.userID = LoginArgs ? LoginArgs->OpenID : "develop";
    p.rewardName = rewardName;
    p.rewardAmount = rewardAmount;
    p.mediaExtraKey = mediaExtraKey;
    p.mediaExtra = mediaExtra;
    ad.LoadRewardAd(p);
    GameLog::Log("LoadAD:" + rewardName);
  });
  return true;
}

// Tests only that an ad object exists, so call it after loaded has reported true. playEnd is
// called from reward verification alone; closing the ad merely writes a log line.
bool GameSdkVesk::ShowAD(PlayEndHandler playEnd) {
  if (!_rewardVideoAd) return false;
  _rewardVideoAd->OnRewardAdVerify = [playEnd](bool verify, int32_t amount,
                                               const std::string& name) {
    GameLog::Log("ShowAD:OnRewardAdVerify_Interaction" + Flag(verify) + " " +
                 std::to_string(amount) + " " + name);
    if (playEnd) playEnd(verify, static_cast<float>(amount), name);
  };
  sdk::OMSDKAd::GetMediationAdService().SetLocationPermissionSwitch(false);
  _rewardVideoAd->ShowRewardAd();
  return true;
}

// Emptying the pointer is what lets LoadAD accept a new request. False means there was nothing to
// release.
bool GameSdkVesk::DestroyAD() {
  if (!_rewardVideoAd) return false;
  _rewardVideoAd->Dispose();
  _rewardVideoAd.reset();
  return true;
}

void GameSdkVesk::OnDestroyed() {
  // With no ad held this does nothing, so an earlier DestroyAD by the caller does no harm.
  DestroyAD();
}

void GameSdkVesk::RegisterType() {
  GameSdkThinking::RegisterType();
  engine::TypeRegistry::Register<GameSdkVesk>("GameSdkVesk").Inherit<GameSdkThinking>();
}

}  // namespace korvo
