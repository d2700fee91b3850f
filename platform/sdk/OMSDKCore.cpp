#include "platform/sdk/OMSDKCore.h"

#include "platform/sdk/EventJournal.h"

namespace sdk {

OMAppLogService& OMSDKCore::GetAppLogService() {
  static OMAppLogService service;
  return service;
}

OMGameReportService& OMSDKCore::GetGameReportService() {
  static OMGameReportService service;
  return service;
}

void OMSDKCore::Reset() {
  GetAppLogService().Reset();
  EventJournal::Reset();
}

}  // namespace sdk
