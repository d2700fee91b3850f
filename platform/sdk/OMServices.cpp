/*
 * Drives the privacy window through the frame queue, while pushes and debug texts are handled
 * within the call itself. The push handlers registered by the game are kept until the next
 * registration replaces both, and a delivery goes through Fire, which journals it even with no
 * handler set. The privacy and push instances belong to the SdkState of the current engine
 * context.
 */
#include "platform/sdk/OMServices.h"

#include <utility>

#include "platform/sdk/EventJournal.h"
#include "platform/sdk/SdkState.h"

namespace sdk {

OMPersonalPrivacySettingService& OMPersonalPrivacySettingService::Instance() {
  return detail::Sdk().privacy;
}

void OMPersonalPrivacySettingService::OpenPersonalPrivacySettingsWindow() {
  EventJournal::Record(kName, "OpenPersonalPrivacySettingsWindow", Json::object());
  if (!detail::Sdk().started) return;
  detail::Later(1, [] {
    EventJournal::Fired(kName, "OnShow", Json::object());
    Instance().OnShow.Invoke();
    // Queued from inside the OnShow action, after its listeners have been invoked, so OnClose
    // cannot overtake it or share its frame.
    detail::Later(1, [] {
      EventJournal::Fired(kName, "OnClose", Json::object());
      Instance().OnClose.Invoke();
    });
  });
}

void OMPushService::Android_RegisterPushHandler(ClickHandler onClick, ArriveHandler onArrive) {
  EventJournal::Record(kName, "Android_RegisterPushHandler", Json::object());
  onClick_ = std::move(onClick);
  onArrive_ = std::move(onArrive);
}

void OMPushService::Android_StartLaunchActivity() {
  EventJournal::Record(kName, "Android_StartLaunchActivity", Json::object());
}

// Only from and msgId reach the journal; the handler gets the full record.
void OMPushService::DeliverClick(const OMPushClickInfo& i) {
  detail::Fire(kName, "onNotificationClick", Json{{"from", i.from}, {"msgId", i.msgId}}, onClick_,
               i);
}

void OMPushService::DeliverMessage(const OMPushMessage& m) {
  detail::Fire(kName, "PushMessageArriveCallback", Json{{"from", m.from}, {"msgId", m.msgId}},
               onArrive_, m);
}

OMPushService& OMSDKPush::GetPushService() {
  return detail::Sdk().push;
}

void OMDebugLog::D(const std::string& text) {
  EventJournal::Record(kName, "D", Json{{"text", text}});
}

}  // namespace sdk
