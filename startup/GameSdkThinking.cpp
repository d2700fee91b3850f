#include "startup/GameSdkThinking.h"

#include "core/GameLog.h"
#include "platform/engine/Context.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/sdk/AnalyticsSdk.h"

namespace korvo {
namespace {

struct GameSdkThinkingSlot {
  engine::Ref<GameSdkThinking> instance;
};

}  // namespace

engine::Ref<GameSdkThinking>& GameSdkThinking::Instance() {
  return engine::Context::Current().Slot<GameSdkThinkingSlot>().instance;
}

void GameSdkThinking::InitSdk() {
  GameSdk::InitSdk();
  if (!Instance()) Instance() = engine::Ref<GameSdkThinking>(this);
}

std::string GameSdkThinking::ReceiverUrl() const {
  return ThinkingServerUrl.empty() ? "https://" + ThinkingHost : ThinkingServerUrl;
}

void GameSdkThinking::setInitEnd() {
  // Runs first and on every call, so the SDK-ready signal is scheduled even when analytics is
  // switched off or already started.
  GameSdk::setInitEnd();
  // One client per facade: a second start (the SDK started again after the agreement) would
  // add a second client object.
  if (!UseThinking || thinkingStarted_) return;
  thinkingStarted_ = true;
  engine::SceneObject& object = engine::SceneObject::Create(sdk::AnalyticsSdk::kName);
  object.AddComponent<sdk::AnalyticsClient>();
  // Keeps the client's object alive when the boot scene is unloaded.
  engine::DontDestroyOnLoad(object);
  sdk::AnalyticsSdk::Start(kAppId, ReceiverUrl());
}

void GameSdkThinking::tk_login(const std::string& openid, const Properties& properties) {
  if (!UseThinking) return;
  // Null means no properties, and those already set stay. Others are set before the login call.
  if (!properties.is_null()) sdk::AnalyticsSdk::SetSuperProperties(properties);
  sdk::AnalyticsSdk::Login(openid);
  GameLog::Log("GameSdkTinking loin openid:" + openid +
               " distinctId:" + sdk::AnalyticsSdk::GetDistinctId() +
               " deviceid:" + sdk::AnalyticsSdk::GetDeviceId());
}

void GameSdkThinking::th_logout() {
  if (UseThinking) sdk::AnalyticsSdk::Logout();
}

std::string GameSdkThinking::tk_getDistinctId() {
  return sdk::AnalyticsSdk::GetDistinctId();
}

void GameSdkThinking::tk_track(const std::string& eventName, const Properties& properties) {
  if (UseThinking) sdk::AnalyticsSdk::Track(eventName, properties);
}

void GameSdkThinking::RegisterType() {
  // Registers the base first, since Inherit below refers to it; GameOneSDK extends the same chain.
  GameSdk::RegisterType();
  engine::TypeRegistry::Register<GameSdkThinking>("GameSdkThinking")
      .Inherit<GameSdk>()
      .Field("ThinkingHost", &GameSdkThinking::ThinkingHost)
      .Field("ThinkingServerUrl", &GameSdkThinking::ThinkingServerUrl);
}

void GameOneSDK::RegisterType() {
  GameSdkThinking::RegisterType();
  engine::TypeRegistry::Register<GameOneSDK>("GameOneSDK").Inherit<GameSdkThinking>();
}

}  // namespace korvo
