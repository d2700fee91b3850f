#pragma once
// The publisher SDK's event log: custom events with a JSON parameter text, and the user context
// (open id, server id, level) it attaches to them. The stand-in records every call in the
// EventJournal and keeps the context so it can be read back.

#include <string>
#include <string_view>

namespace sdk {

class OMAppLogService {
 public:
  static constexpr const char* kName = "OMAppLogService";

  // `paramsJson` is passed on as it stands (recorded as text, not re-encoded).
  void OnEventV3(std::string_view label, std::string_view paramsJson);
  void SetSdkOpenId(std::string_view openId);
  void SetServerID(std::string_view serverId);
  void SetUserLevel(std::string_view level);

  std::string sdkOpenId() const;
  std::string serverId() const;
  std::string userLevel() const;

 private:
  std::string openId_;
  std::string serverId_;
  std::string userLevel_;
};

}  // namespace sdk
