#pragma once
// Records the publisher SDK hands to the game and takes from it: the start record, the login
// invoke mode, the reward-video ad request and the push records.

#include <cstdint>
#include <string>

namespace sdk {

// What a successful start of the SDK reports.
struct OMInitSuccessInfo {
  std::string DeviceID;
  std::string InstallID;
  std::string KaID;
  std::string UserUniqueID;
};

// Which account request a login outcome answers.
enum class OMLoginInvokeMode : int32_t {
  NormalLogin = 1,
  AccountBind = 2,
  SwitchAccount = 3,
};

struct OMImageSize {
  int32_t width = 0;
  int32_t height = 0;
};

// The fields of the SDK's base ad request record and those of the reward-video request.
struct OMRewardVideoAdRequestParams {
  std::string android_AdId;
  std::string ios_AdId;
  OMImageSize expectedImageSize;
  int32_t videoPlayOrientation = 1;  // 1 vertical, 2 horizontal
  bool isPopDownLoadWindow = false;
  std::string userID;
  std::string rewardName;
  int32_t rewardAmount = 0;
  std::string mediaExtraKey;
  std::string mediaExtra;
};

// A tapped push notification.
struct OMPushClickInfo {
  std::string from;
  std::string title;
  std::string text;
  std::string imgUrl;
  std::string uri;
  std::string msgId;
};

// A push message that arrived.
struct OMPushMessage {
  std::string from;
  std::string title;
  std::string text;
  std::string imgUrl;
  std::string openUrl;
  std::string msgId;
};

}  // namespace sdk
