#pragma once
// The publisher SDK's standard game events (register, login, quest, level, purchase). The
// stand-in records each call with its values in the EventJournal.

#include <cstdint>
#include <string_view>

namespace sdk {

class OMGameReportService {
 public:
  static constexpr const char* kName = "OMGameReportService";

  void OnEventRegister(std::string_view method, bool isSuccess);
  void OnEventLogin(std::string_view method, bool isSuccess);
  void OnEventQuest(std::string_view questId, std::string_view questType,
                    std::string_view questName, int32_t questNo, bool isSuccess,
                    std::string_view description);
  void OnEventUpdateLevel(int32_t level);
  void OnEventPurchase(std::string_view contentType, std::string_view contentName,
                       std::string_view contentId, int32_t contentNumber,
                       std::string_view paymentChannel, std::string_view currency, bool isSuccess,
                       int32_t currencyAmount);
};

}  // namespace sdk
