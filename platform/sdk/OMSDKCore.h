#pragma once
// Entry point of the publisher SDK stand-in: the start and the SDK's services. Every call the
// game makes and every handler the SDK fires is recorded in the EventJournal. Outcomes follow
// the script in use (SdkScript.h) and always come on a later frame, on the main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sdk/OMAppLogService.h"
#include "platform/sdk/OMGameReportService.h"
#include "platform/sdk/OMSdkTypes.h"

namespace sdk {

class OMSDKCore {
 public:
  static constexpr const char* kName = "OMSDKCore";
  using InitSuccess = std::function<void(const OMInitSuccessInfo&)>;
  using InitFail = std::function<void(int32_t, const std::string&)>;

  // Starts the SDK: exactly one of the handlers is called, on a later frame. A start may be
  // asked again; each answers on its own.
  static void Init(InitSuccess success, InitFail fail);
  // True once a start succeeded.
  static bool IsStarted();

  // The engine context's services; they accept calls before and without the SDK's own start.
  static OMAppLogService& GetAppLogService();
  static OMGameReportService& GetGameReportService();
};

}  // namespace sdk
