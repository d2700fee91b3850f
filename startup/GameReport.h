#pragma once
// Analytics events through the publisher SDK: the start-up report (one "zemira_game_init" event
// per boot step), the guide report ("zemira_game_guide"), and pass-throughs to the SDK's event
// log and game-report service for the game logic. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Context.h"
#include "startup/enGameInitReportType.h"

namespace korvo {

class GameJsonData;

class GameReport {
 public:
  static GameReport& Instance();

  void Init() {}

  // Logs the step and sends it with a "network" member by the device's reachability; an
  // `error` above 0 adds "initresult" and "initerror". A null name is sent as "". `errmsg` is
  // accepted for the game logic's calls and not sent.
  void GameInitReport(enGameInitReportType id, const std::optional<std::string>& name,
                      int32_t error = 0, const std::optional<std::string>& errmsg = "");
  void GuideReport(int32_t id, const std::optional<std::string>& str);

  void OnEvent(std::string_view evtName, const GameJsonData& data);
  void OnEvent(std::string_view evtName, std::string_view data);

  // Hands the login record's open id and server id to the event log. Without a facade or a
  // login record there is nothing to hand over: logs an error and does nothing.
  void SetLoginArgs();
  void SetUserLevel(int32_t level);

  void OnEventQuest(std::string_view questId, std::string_view questType,
                    std::string_view questName, int32_t questNo, bool isSuccess,
                    std::string_view description);
  void OnEventRegister();
  void OnEventLogin();
  void OnEventUpdateLevel(int32_t level);
  void OnEventPurchase(std::string_view contentType, std::string_view contentName,
                       std::string_view contentId, int32_t contentNumber,
                       std::string_view paymentChannel, std::string_view currency, bool isSuccess,
                       int32_t currencyAmount);

  static constexpr const char* kInitEvent = "zemira_game_init";
  static constexpr const char* kGuideEvent = "zemira_game_guide";

 private:
  friend class engine::Context;
  GameReport() = default;
};

}  // namespace korvo
