/*
 * Writes events and context changes to the journal and keeps the latest open id, server id and
 * level for the getters. An event's line holds just its label and parameters, without that
 * context.
 */
#include "platform/sdk/OMAppLogService.h"

#include "platform/sdk/EventJournal.h"

namespace sdk {

// The parameters are stored as a JSON string, so {"a":1} appears with escaped quotes, and
// malformed text is recorded too.
void OMAppLogService::OnEventV3(std::string_view label, std::string_view paramsJson) {
  EventJournal::Record(kName, "OnEventV3",
                       Json{{"label", std::string(label)}, {"params", std::string(paramsJson)}});
}

void OMAppLogService::SetSdkOpenId(std::string_view openId) {
  openId_ = std::string(openId);
  EventJournal::Record(kName, "SetSdkOpenId", Json{{"openId", std::string(openId)}});
}

void OMAppLogService::SetServerID(std::string_view serverId) {
  serverId_ = std::string(serverId);
  EventJournal::Record(kName, "SetServerID", Json{{"serverId", std::string(serverId)}});
}

void OMAppLogService::SetUserLevel(std::string_view level) {
  userLevel_ = std::string(level);
  EventJournal::Record(kName, "SetUserLevel", Json{{"level", std::string(level)}});
}

std::string OMAppLogService::sdkOpenId() const {
  return openId_;
}

std::string OMAppLogService::serverId() const {
  return serverId_;
}

std::string OMAppLogService::userLevel() const {
  return userLevel_;
}

}  // namespace sdk
