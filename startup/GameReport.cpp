#include "startup/GameReport.h"

#include <string>

#include "core/GameJsonData.h"
#include "core/GameLog.h"
#include "platform/engine/Application.h"
#include "platform/engine/Context.h"
#include "platform/sdk/OMSDKCore.h"
#include "startup/GameSdk.h"

namespace korvo {
namespace {

// "wifi" on a local network, "4G" on the carrier's data network, nothing when unreachable.
const char* NetworkName() {
  // NotReachable, like a value the switch does not list, ends in nullptr, which makes
  // GameInitReport leave the "network" member out.
  switch (engine::Application::internetReachability()) {
    case engine::NetworkReachability::ViaLocalAreaNetwork:
      return "wifi";
    case engine::NetworkReachability::ViaCarrierDataNetwork:
      return "4G";
    case engine::NetworkReachability::NotReachable:
      break;
  }
  return nullptr;
}

}  // namespace

GameReport& GameReport::Instance() {
  // Holds no state (the records go to the context's journal), but is one per context.
  return engine::Context::Current().Slot<GameReport>();
}

void GameReport::GameInitReport(enGameInitReportType id, const std::optional<std::string>& name,
                                int32_t error, const std::optional<std::string>& /*errmsg*/) {
  const auto number = static_cast<int32_t>(id);
  const std::string text = name.value_or("");
  GameLog::Log("======GameInitReport:" + ToString(id) + " - " + std::to_string(number) + " - " +
               text + "======");
  GameJsonData data;
  data.Set("initid", number);
  data.Set("initname", text);
  // With error 3 both members carry 3. Zero or a negative value adds neither, so a step without
  // them is one reported without an error.
  if (error > 0) {
    data.Set("initresult", error);
    data.Set("initerror", error);
  }
  if (const char* network = NetworkName()) data.Set("network", std::string(network));
  OnEvent(kInitEvent, data);
}

void GameReport::GuideReport(int32_t id, const std::optional<std::string>& str) {
  const std::string text = str.value_or("");
  GameLog::Log("======GuideReport:" + std::to_string(id) + " - " + text + "======");
  GameJsonData data;
  data.Set("guideid", id);
  data.Set("guidedesc", text);
  OnEvent(kGuideEvent, data);
}

// Serializes the record and continues in the text overload, so both forms reach the SDK through
// the same OnEventV3 call.
void GameReport::OnEvent(std::string_view evtName, const GameJsonData& data) {
  OnEvent(evtName, data.ToString());
}

void GameReport::OnEvent(std::string_view evtName, std::string_view data) {
  sdk::OMSDKCore::GetAppLogService().OnEventV3(evtName, data);
}

void GameReport::SetLoginArgs() {
  if (!GameSdk::Instance() || !GameSdk::Instance()->LoginArgs) {
    GameLog::Error("GameReport.SetLoginArgs: no login record");
    return;
  }
  const LoginUserArgs& args = *GameSdk::Instance()->LoginArgs;
  auto& log = sdk::OMSDKCore::GetAppLogService();
  log.SetSdkOpenId(args.OpenID);
  log.SetServerID(std::to_string(args.ServerID));
}

// Sets the level on the event log service, as text. It sends no level event; OnEventUpdateLevel
// does that separately, with the number.
void GameReport::SetUserLevel(int32_t level) {
  sdk::OMSDKCore::GetAppLogService().SetUserLevel(std::to_string(level));
}

void GameReport::OnEventQuest(std::string_view questId, std::string_view questType,
                              std::string_view questName, int32_t questNo, bool isSuccess,
                              std::string_view description) {
  sdk::OMSDKCore::GetGameReportService().OnEventQuest(questId, questType, questName, questNo,
                                                      isSuccess, description);
}

void GameReport::OnEventRegister() {
  // Both arguments are fixed: each call reports a success under "default", so call it after the
  // registration has succeeded.
  sdk::OMSDKCore::GetGameReportService().OnEventRegister("default", true);
}

void GameReport::OnEventLogin() {
  sdk::OMSDKCore::GetGameReportService().OnEventLogin("default", true);
}

void GameReport::OnEventUpdateLevel(int32_t level) {
  sdk::OMSDKCore::GetGameReportService().OnEventUpdateLevel(level);
}

void GameReport::OnEventPurchase(std::string_view contentType, std::string_view contentName,
                                 std::string_view contentId, int32_t contentNumber,
                                 std::string_view paymentChannel, std::string_view currency,
                                 bool isSuccess, int32_t currencyAmount) {
  sdk::OMSDKCore::GetGameReportService().OnEventPurchase(contentType, contentName, contentId,
                                                         contentNumber, paymentChannel, currency,
                                                         isSuccess, currencyAmount);
}

}  // namespace korvo
