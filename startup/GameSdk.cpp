#include "startup/GameSdk.h"

#include <exception>
#include <utility>

#include "core/GameLog.h"
#include "core/GlobalFunc.h"
#include "core/HttpScript.h"
#include "core/LocalDataMgr.h"
#include "platform/android/Bridge.h"
#include "platform/engine/Application.h"
#include "platform/engine/Context.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Timers.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/net/QueryString.h"
#include "startup/BootState.h"
#include "startup/GameReport.h"
#include "startup/MessageBox.h"
#include "startup/Updater.h"

namespace korvo {
namespace {

constexpr const char* kDeviceIdKey = "__device_id__";
constexpr int kInitEndDelayMs = 200;

struct GameSdkSlot {
  engine::Ref<GameSdk> instance;
};

}  // namespace

engine::Ref<GameSdk>& GameSdk::Instance() {
  return engine::Context::Current().Slot<GameSdkSlot>().instance;
}

void GameSdk::SetBootScene(engine::Ref<engine::Component> screen, engine::Ref<Updater> updater) {
  bootScreen_ = std::move(screen);
  updater_ = std::move(updater);
}

void GameSdk::FailBoot(std::string reason) {
  if (updater_) updater_->bootState().Fail(std::move(reason));
}

void GameSdk::CallBootScreenCheckAutoStart() {
  if (auto* boot = dynamic_cast<IBootScreen*>(bootScreen_.Get())) boot->CheckAutoStart();
}

void GameSdk::OnCreate() {
  if (!Instance()) {
    Instance() = engine::Ref<GameSdk>(this);
    engine::DontDestroyOnLoad(Object());
  }
  SdkInfo.DeviceID = LocalDataMgr::GetString(kDeviceIdKey, GlobalFunc::GetDeviceID());
  GameReport::Instance().GameInitReport(enGameInitReportType::start, "启动游戏", 0);
}

void GameSdk::InitSdk() {
  GameReport::Instance().GameInitReport(enGameInitReportType::load_server, "开始加载服务器信息", 0);
  // The values are encoded so none of them can add a parameter or break the request line.
  std::string url = getServerUrl() + "?channel=" + net::EncodeQueryComponent(AppChannel) +
                    "&version=" + net::EncodeQueryComponent(engine::Application::version()) +
                    "&device=" + net::EncodeQueryComponent(SdkInfo.DeviceID);
  engine::Ref<GameSdk> self(this);
  HttpScript::GetJson(url, json::Node(), [self](json::Node res) {
    // The reply may outlive the facade (the boot scene unloaded while it was in flight).
    if (!self) return;
    self->onLoadVersionInfo(res);
  });
  // Sets the flag without calling the gate; in this path the gate is called when a usable reply
  // arrives.
  if (IsDebug) SdkInitEnd = true;
}

std::string GameSdk::getServerUrl() {
  // An endpoint chosen by ServerTypeUrl overwrites ServerUrl. Without one, the configured
  // ServerUrl is used as it is.
  if (auto endpoint = ServerTypeEndpoint(ServerTypeUrl, MakerHost, PublisherHost)) {
    ServerUrl = *endpoint;
  }
  return ServerUrl;
}

void GameSdk::onLoadVersionInfo(const json::Node& res) {
  GameReport::Instance().GameInitReport(enGameInitReportType::load_server_end, "加载服务器信息结束",
                                        0);
  if (!res.IsObject() || res.Count() == 0) {
    const std::string reason = "load version info error:" + ServerUrl;
    GameLog::Error(reason);
    // The boot goes no further without the record: that is the boot's end, not only a dialog.
    FailBoot(reason);
    try {
      MessageBox::Show("错误", "版本初始化检测错误！", "取消", "确认");
    } catch (const std::exception& e) {
      GameLog::Error(std::string("load version info error: no dialog: ") + e.what());
    }
    return;
  }
  ServerVersionInfo = res;
  std::string cdn = res["cdn"].Text();
  if (!cdn.empty() && Instance()) Instance()->CdnUrl = cdn;
  CallBootScreenCheckAutoStart();
}

void GameSdk::setInitEnd() {
  engine::Ref<GameSdk> self(this);
  engine::Delay(kInitEndDelayMs, [self] {
    if (!self) return;
    self->SdkInitEnd = true;
    self->CallBootScreenCheckAutoStart();
  });
}

std::string GameSdk::GetUserAgreementStr() {
  return "感谢您信任并选择本游戏！\n"
         "我们非常重视您的个人信息和隐私保护。在您进入游戏前，请务必仔细阅读"
         "<link=0>《用户协议》</link>和<link=1>《隐私政策》</link>的全部条款：\n"
         "1、我们可能会申请位置权限，用于为您推荐内容及广告，您可以拒绝授权；\n"
         "2、我们会申请存储权限，用于下载广告中的应用，以及读取图片和视频以便分享；\n"
         "3、我们会申请电话权限，以保障游戏安全、高效地运行，并用于推送和统计广告及资讯；"
         "我们不会读取您的电话号码和通话内容，也不会在您不知情时拨打电话；\n"
         "4、我们会申请麦克风和摄像头权限，用于与其他玩家进行语音和视频交流，以及游戏内的剧情互动。"
         "\n"
         "点击“同意”即表示您已阅读并同意<link=2>《用户协议》</link>和<link=3>《隐私政策》</link>"
         "的全部内容。";
}

void GameSdk::OnClickUserAgreement(int32_t type) {
  GameLog::Log("打开用户协议:" + std::to_string(type));
}

void GameSdk::ReportRoleInfo(const json::Node& /*roleInfo*/) {}

void GameSdk::RequireIDFA(ResultHandler call) {
  if (call) call(true, "ok");
}

bool GameSdk::LoadAD(const std::string& rewardName, int32_t rewardAmount,
                     const std::string& /*mediaExtraKey*/, const std::string& /*mediaExtra*/,
                     ResultHandler loaded) {
  // Remembered for ShowAD, which reports this reward. After LoadAD("gold", 50, ...) it calls
  // playEnd(true, 50.0f, "gold"); with no load before it, the amount is 0 and the name empty.
  _adRewardName = rewardName;
  _adRewardAmount = rewardAmount;
  GameLog::Log("LoadAD Succeed!");
  if (loaded) loaded(true, "Succeed");
  return true;
}

bool GameSdk::ShowAD(PlayEndHandler playEnd) {
  GameLog::Log("ShowAD ok");
  if (playEnd) playEnd(true, static_cast<float>(_adRewardAmount), _adRewardName);
  return true;
}

bool GameSdk::ShowToast(const std::string& str) {
  if (!onShowToast) return false;
  onShowToast(str);
  return true;
}

bool GameSdk::SendEmail(const std::string& email, const std::string& title,
                        const std::string& content) {
  constexpr const char* kIntent = "android.content.Intent";
  // The block also covers fetching the bridge, so a standard exception at any step ends in the log
  // and false. True means that startActivity returned, not that a mail was sent.
  try {
    android::Bridge& bridge = android::Bridge::Current();
    android::JavaObject intent = bridge.New(kIntent);
    bridge.Call(intent, "setAction", {bridge.GetStatic(kIntent, "ACTION_SENDTO")});
    bridge.Call(intent, "setData", {bridge.CallStatic("android.net.Uri", "parse", {email})});
    bridge.Call(intent, "putExtra", {bridge.GetStatic(kIntent, "EXTRA_SUBJECT"), title});
    bridge.Call(intent, "putExtra", {bridge.GetStatic(kIntent, "EXTRA_TEXT"), content});
    bridge.Call(bridge.CurrentActivity(), "startActivity", {android::Value(intent)});
    GameLog::Log("send email to " + email + " title:" + title);
    return true;
  } catch (const std::exception& e) {
    GameLog::Error(std::string("send email error: ") + e.what() + " " + email + " title:" + title);
    return false;
  }
}

// Just the configuration fields are registered. Run-time state such as SdkInitEnd, CdnUrl and the
// login record is left out.
void GameSdk::RegisterType() {
  engine::TypeRegistry::Register<GameSdk>("GameSdk")
      .Field("IsDebug", &GameSdk::IsDebug)
      .Field("ServerUrl", &GameSdk::ServerUrl)
      .Field("ServerTypeUrl", &GameSdk::ServerTypeUrl)
      .Field("AppChannel", &GameSdk::AppChannel)
      .Field("UseThinking", &GameSdk::UseThinking)
      .Field("MakerHost", &GameSdk::MakerHost)
      .Field("PublisherHost", &GameSdk::PublisherHost);
}

}  // namespace korvo
