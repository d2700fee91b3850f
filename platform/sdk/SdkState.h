#pragma once
// Internal to the SDK stand-in: its part of the engine context.

#include "platform/engine/Context.h"
#include "platform/sdk/OMAppLogService.h"
#include "platform/sdk/OMGameReportService.h"

namespace sdk::detail {

struct JournalState;
engine::Owned<JournalState> NewJournalState();

struct SdkState {
  engine::Owned<JournalState> journal = NewJournalState();  // first: the services record into it
  OMAppLogService appLog;
  OMGameReportService gameReport;
};

SdkState& Sdk();

}  // namespace sdk::detail
