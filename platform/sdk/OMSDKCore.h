#pragma once
// Entry point of the publisher SDK stand-in: hands out the SDK's services. The publisher
// bridge's start-up, account, real-name, ad and privacy services join here as further services
// of the same core, each recording what it receives in the EventJournal.

#include "platform/sdk/OMAppLogService.h"
#include "platform/sdk/OMGameReportService.h"

namespace sdk {

class OMSDKCore {
 public:
  // The engine context's services; they accept calls before and without the SDK's own start.
  static OMAppLogService& GetAppLogService();
  static OMGameReportService& GetGameReportService();
};

}  // namespace sdk
