#pragma once
// The publisher SDK's privacy settings window, its push part and its debug log. Main thread.

#include <functional>
#include <string>

#include "platform/engine/Event.h"
#include "platform/sdk/OMSdkTypes.h"

namespace sdk {

// One instance per engine context. Opening the window (once the SDK has started) raises OnShow
// on a later frame and OnClose a frame after; before the start nothing opens.
class OMPersonalPrivacySettingService {
 public:
  static constexpr const char* kName = "OMPersonalPrivacySettingService";
  static OMPersonalPrivacySettingService& Instance();

  engine::Event<> OnShow;
  engine::Event<> OnClose;

  void OpenPersonalPrivacySettingsWindow();
};

class OMPushService {
 public:
  static constexpr const char* kName = "OMPushService";
  using ClickHandler = std::function<void(const OMPushClickInfo&)>;
  using ArriveHandler = std::function<void(const OMPushMessage&)>;

  void Android_RegisterPushHandler(ClickHandler onClick, ArriveHandler onArrive);
  void Android_StartLaunchActivity();

  // Delivers a push as the system would (a host or a test plays the notification).
  void DeliverClick(const OMPushClickInfo& info);
  void DeliverMessage(const OMPushMessage& message);

 private:
  ClickHandler onClick_;
  ArriveHandler onArrive_;
};

class OMSDKPush {
 public:
  static OMPushService& GetPushService();
};

// The SDK's own debug log: each text is journaled.
class OMDebugLog {
 public:
  static constexpr const char* kName = "OMDebugLog";
  static void D(const std::string& text);
};

}  // namespace sdk
