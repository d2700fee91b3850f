#include "platform/sdk/OMSDKCore.h"

#include "platform/sdk/SdkState.h"

namespace sdk {
namespace detail {

engine::Owned<SdkState> NewSdkState() {
  return engine::MakeOwned(new SdkState);
}

SdkState& Sdk() {
  return engine::Context::Current().sdk();
}

}  // namespace detail

OMAppLogService& OMSDKCore::GetAppLogService() {
  return detail::Sdk().appLog;
}

OMGameReportService& OMSDKCore::GetGameReportService() {
  return detail::Sdk().gameReport;
}

}  // namespace sdk
