/*
 * Each reporting call turns its arguments into one JSON object and writes it to EventJournal under
 * kName, with the method's own name as the event. The class holds no fields, so the calls have no
 * required order, and none of them checks whether the SDK has started. Nothing is queued here for
 * a later frame.
 */
#include "platform/sdk/OMGameReportService.h"

#include <string>

#include "platform/sdk/EventJournal.h"

namespace sdk {
namespace {
// Copies the viewed characters so that the JSON value owns its text; the caller's view needs to be
// valid only during the call. An empty view becomes an empty string.
std::string S(std::string_view v) {
  return std::string(v);
}
}  // namespace

void OMGameReportService::OnEventRegister(std::string_view method, bool isSuccess) {
  EventJournal::Record(kName, "OnEventRegister",
                       Json{{"method", S(method)}, {"isSuccess", isSuccess}});
}

void OMGameReportService::OnEventLogin(std::string_view method, bool isSuccess) {
  EventJournal::Record(kName, "OnEventLogin",
                       Json{{"method", S(method)}, {"isSuccess", isSuccess}});
}

void OMGameReportService::OnEventQuest(std::string_view questId, std::string_view questType,
                                       std::string_view questName, int32_t questNo, bool isSuccess,
                                       std::string_view description) {
  EventJournal::Record(kName, "OnEventQuest",
                       Json{{"questId", S(questId)},
                            {"questType", S(questType)},
                            {"questName", S(questName)},
                            {"questNo", questNo},
                            {"isSuccess", isSuccess},
                            {"description", S(description)}});
}

void OMGameReportService::OnEventUpdateLevel(int32_t level) {
  EventJournal::Record(kName, "OnEventUpdateLevel", Json{{"level", level}});
}

// Failed purchases are recorded too, told apart by isSuccess. Numbers and flags go in as JSON
// integers and booleans, not as text.
void OMGameReportService::OnEventPurchase(std::string_view contentType,
                                          std::string_view contentName, std::string_view contentId,
                                          int32_t contentNumber, std::string_view paymentChannel,
                                          std::string_view currency, bool isSuccess,
                                          int32_t currencyAmount) {
  EventJournal::Record(kName, "OnEventPurchase",
                       Json{{"contentType", S(contentType)},
                            {"contentName", S(contentName)},
                            {"contentId", S(contentId)},
                            {"contentNumber", contentNumber},
                            {"paymentChannel", S(paymentChannel)},
                            {"currency", S(currency)},
                            {"isSuccess", isSuccess},
                            {"currencyAmount", currencyAmount}});
}

}  // namespace sdk
