#pragma once
// Internal to the SDK stand-in: its part of the engine context.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/Context.h"
#include "platform/engine/Event.h"
#include "platform/sdk/OMAccount.h"
#include "platform/sdk/OMAd.h"
#include "platform/sdk/OMAppLogService.h"
#include "platform/sdk/OMGameReportService.h"
#include "platform/sdk/OMServices.h"
#include "platform/sdk/SdkScript.h"

namespace sdk::detail {

struct JournalState;
engine::Owned<JournalState> NewJournalState();
struct AnalyticsState;
engine::Owned<AnalyticsState> NewAnalyticsState();

struct SdkState {
  engine::Owned<JournalState> journal = NewJournalState();  // first: the services record into it
  OMAppLogService appLog;
  OMGameReportService gameReport;

  std::optional<Script> script;  // read on first use (SdkScript::Current)
  bool started = false;          // a start succeeded
  size_t loginAnswers = 0;       // script answers used so far
  size_t realNameAnswers = 0;    // "login" real-name decisions used so far
  size_t adAnswers = 0;

  OMAbsAccount::Handlers account;
  OMAbsRealName::Handlers realName;
  OMAbsFeedback::Handlers feedback;
  OMFeedbackService feedbackService;
  OMMediationAdService adService;
  OMPushService push;
  OMPersonalPrivacySettingService privacy;

  // Actions due at a later frame, by frame number (first come, first served within a frame).
  uint64_t frame = 0;
  std::multimap<uint64_t, std::function<void()>> due;
  engine::Subscription tick;  // the frame service, added at the first action
  bool ticking = false;

  engine::Owned<AnalyticsState> analytics = NewAnalyticsState();
};

SdkState& Sdk();

// Runs `fn` `frames` frames from now (at least the next frame), in the frame-service step.
void Later(int frames, std::function<void()> fn);

// Journals a handler the SDK fires (with "handled": whether one is set), then calls it.
template <class F, class... A>
void Fire(std::string_view service, std::string_view handler, nlohmann::ordered_json args,
          const F& fn, A&&... a);

// The script answer at `index`: the last one repeats; a default one when the list is empty.
template <class T>
T Answer(const std::vector<T>& list, size_t index) {
  if (list.empty()) return T{};
  return list[std::min(index, list.size() - 1)];
}

}  // namespace sdk::detail

#include "platform/sdk/EventJournal.h"

namespace sdk::detail {

template <class F, class... A>
void Fire(std::string_view service, std::string_view handler, nlohmann::ordered_json args,
          const F& fn, A&&... a) {
  if (!args.is_object()) args = nlohmann::ordered_json::object();
  const F copy = fn;  // a handler may replace itself while it runs
  args["handled"] = static_cast<bool>(copy);
  EventJournal::Fired(service, handler, std::move(args));
  if (copy) copy(std::forward<A>(a)...);
}

}  // namespace sdk::detail
