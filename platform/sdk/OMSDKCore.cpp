/*
 * Answers SDK calls from the script with a delay counted in frames. A request is journaled, takes
 * its scripted answer and hands a closure to Later; RunDue, driven by the frame service, runs that
 * closure when its frame comes, and Fire journals and calls the game's handler. The queue, frame
 * count, handlers, started flag and answer counters live in the SdkState of the current engine
 * context. Account and feedback requests made before a successful Init get a kNotStarted failure
 * and use up no scripted answer.
 */
#include "platform/sdk/OMSDKCore.h"

#include <utility>
#include <vector>

#include "platform/engine/FrameServices.h"
#include "platform/sdk/EventJournal.h"
#include "platform/sdk/SdkState.h"

namespace sdk {
namespace detail {

engine::Owned<SdkState> NewSdkState() {
  return engine::MakeOwned(new SdkState);
}

// Looked up on each call, so a queued action works on the context that is current when it runs.
SdkState& Sdk() {
  return engine::Context::Current().sdk();
}

namespace {

void RunDue() {
  SdkState& s = Sdk();
  // Counted before the lookup: an action queued with Later(1) during frame 4 has key 5 and runs in
  // the next pass.
  ++s.frame;
  // Take what is due first: actions may schedule more (for a later frame).
  std::vector<std::function<void()>> now;
  // upper_bound stops at the first key above the current frame, so entries due exactly now are
  // included.
  auto end = s.due.upper_bound(s.frame);
  for (auto it = s.due.begin(); it != end; ++it) now.push_back(std::move(it->second));
  s.due.erase(s.due.begin(), end);
  for (auto& fn : now) fn();
}

}  // namespace

void Later(int frames, std::function<void()> fn) {
  SdkState& s = Sdk();
  // Anything below 1 counts as 1, so an action never joins the pass that is running, even when the
  // script says 0 frames.
  s.due.emplace(s.frame + static_cast<uint64_t>(frames < 1 ? 1 : frames), std::move(fn));
  if (!s.ticking) {
    s.tick = engine::FrameServices::Add("sdk", &RunDue);
    s.ticking = true;
  }
}

}  // namespace detail

namespace {

Json InfoJson(const OMInitSuccessInfo& info) {
  return Json{{"DeviceID", info.DeviceID},
              {"InstallID", info.InstallID},
              {"KaID", info.KaID},
              {"UserUniqueID", info.UserUniqueID}};
}

void FireRealName(const ScriptRealName& n);

}  // namespace

void OMSDKCore::Init(InitSuccess success, InitFail fail) {
  EventJournal::Record(kName, "Init", Json::object());
  // The answer is copied at the call, so a script set by SdkScript::Use during the wait does not
  // change this outcome. The real-name list below is read only once the start has succeeded.
  const ScriptInit answer = SdkScript::Current().init;
  detail::Later(answer.frames, [answer, success = std::move(success), fail = std::move(fail)] {
    if (!answer.ok) {
      detail::Fire(kName, "InitFail", Json{{"code", answer.code}, {"message", answer.message}},
                   fail, answer.code, answer.message);
      return;
    }
    // Set before the handler runs, so a login requested inside InitSuccess is already accepted.
    detail::Sdk().started = true;
    detail::Fire(kName, "InitSuccess", InfoJson(answer.info), success, answer.info);
    for (const ScriptRealName& n : SdkScript::Current().realName)
      if (n.onInit) FireRealName(n);
  });
}

bool OMSDKCore::IsStarted() {
  return detail::Sdk().started;
}

OMAppLogService& OMSDKCore::GetAppLogService() {
  return detail::Sdk().appLog;
}

OMGameReportService& OMSDKCore::GetGameReportService() {
  return detail::Sdk().gameReport;
}

// ---------------------------------------------------------------------------------------------
// Account, real name, feedback

OMAbsAccount::Handlers& OMAbsAccount::Global() {
  return detail::Sdk().account;
}

OMAbsRealName::Handlers& OMAbsRealName::Global() {
  return detail::Sdk().realName;
}

OMAbsFeedback::Handlers& OMAbsFeedback::Global() {
  return detail::Sdk().feedback;
}

OMFeedbackService& OMSDKAccount::GetFeedbackService() {
  return detail::Sdk().feedbackService;
}

namespace {

// Queues one decision. The closure holds a copy of n, because the reference points into the
// script, which Use can replace before the frame comes. Handlers are fetched at firing time, so
// one set in the meantime is used.
void FireRealName(const ScriptRealName& n) {
  detail::Later(n.frames, [n] {
    const auto& h = OMAbsRealName::Global();
    switch (n.result) {
      case RealNameResult::Adult:
      case RealNameResult::Minor: {
        const bool adult = n.result == RealNameResult::Adult;
        detail::Fire(OMAbsRealName::kName, "GlobalRealNameSuccessCallback", Json{{"adult", adult}},
                     h.realNameSuccess, adult, OMAbsRealName::Reward{});
        break;
      }
      case RealNameResult::Fail:
        detail::Fire(OMAbsRealName::kName, "GlobalRealNameFailCallback",
                     Json{{"code", n.code}, {"message", n.message}}, h.realNameFail, n.code,
                     n.message);
        break;
      case RealNameResult::Stop:
        detail::Fire(OMAbsRealName::kName, "AntiAddictionCallback", Json::object(),
                     h.antiAddiction);
        break;
    }
  });
}

// One account request: the next scripted answer, or a failure before the start.
void Request(const char* call, OMLoginInvokeMode requestMode) {
  EventJournal::Record(OMAndroidAccount::kName, call, Json::object());
  detail::SdkState& s = detail::Sdk();
  if (!s.started) {
    detail::Later(1, [requestMode] {
      detail::Fire(OMAbsAccount::kName, "LoginFail",
                   Json{{"code", kNotStarted},
                        {"message", kNotStartedMessage},
                        {"mode", static_cast<int32_t>(requestMode)}},
                   OMAbsAccount::Global().loginFail, kNotStarted, std::string(kNotStartedMessage),
                   requestMode);
    });
    return;
  }
  // The counter advances for failed answers too. With two scripted logins, the third request asks
  // for index 2, which Answer clamps to 1, the last entry.
  const ScriptLogin answer = detail::Answer(SdkScript::Current().login, s.loginAnswers++);
  // A scripted mode overrides the requested one: mode 2 makes a NormalLogin report AccountBind.
  const auto mode =
      static_cast<OMLoginInvokeMode>(answer.mode.value_or(static_cast<int32_t>(requestMode)));
  if (answer.box) {
    detail::Later(answer.frames, [] {
      detail::Fire(OMAbsAccount::kName, "LoginBoxShown", Json::object(),
                   OMAbsAccount::Global().loginBoxShown);
    });
  }
  // With a box the result comes one frame later: frames 2 shows the box at +2 and answers at +3.
  // With frames 0 both fall on the next frame, and the box still goes first because it was queued
  // first.
  detail::Later(answer.frames + (answer.box ? 1 : 0), [answer, mode] {
    const Json modeJson = static_cast<int32_t>(mode);
    if (!answer.ok) {
      detail::Fire(OMAbsAccount::kName, "LoginFail",
                   Json{{"code", answer.code}, {"message", answer.message}, {"mode", modeJson}},
                   OMAbsAccount::Global().loginFail, answer.code, answer.message, mode);
      return;
    }
    detail::Fire(OMAbsAccount::kName, "LoginSuccess",
                 Json{{"OpenID", answer.user.OpenID},
                      {"LoginType", static_cast<int32_t>(answer.user.LoginType)},
                      {"mode", modeJson}},
                 OMAbsAccount::Global().loginSuccess, answer.user, mode);
    // The SDK's real-name decision that follows a login, if the script has one left.
    detail::SdkState& st = detail::Sdk();
    // seen numbers only the entries that are not onInit. For the list init, A, B with
    // realNameAnswers at 1, A has number 0 and is passed over, B has number 1 and fires. Once the
    // list is used up, nothing fires and the counter stays.
    size_t seen = 0;
    for (const ScriptRealName& n : SdkScript::Current().realName) {
      if (n.onInit) continue;
      if (seen++ == st.realNameAnswers) {
        ++st.realNameAnswers;
        FireRealName(n);
        break;
      }
    }
  });
}

}  // namespace

void OMAndroidAccount::NormalLogin() {
  Request("NormalLogin", OMLoginInvokeMode::NormalLogin);
}

void OMAndroidAccount::SwitchAccount() {
  Request("SwitchAccount", OMLoginInvokeMode::SwitchAccount);
}

void OMFeedbackService::OpenUserFeedback() {
  EventJournal::Record(kName, "OpenUserFeedback", Json::object());
  if (!detail::Sdk().started) {
    detail::Later(1, [] {
      detail::Fire(OMAbsFeedback::kName, "OpenFail",
                   Json{{"code", kNotStarted}, {"message", kNotStartedMessage}},
                   OMAbsFeedback::Global().openFail, kNotStarted, std::string(kNotStartedMessage));
    });
    return;
  }
  const ScriptFeedback answer = SdkScript::Current().feedback;
  detail::Later(answer.frames, [answer] {
    if (!answer.ok) {
      detail::Fire(OMAbsFeedback::kName, "OpenFail",
                   Json{{"code", answer.code}, {"message", answer.message}},
                   OMAbsFeedback::Global().openFail, answer.code, answer.message);
      return;
    }
    detail::Fire(OMAbsFeedback::kName, "Opened", Json::object(), OMAbsFeedback::Global().opened);
    // Queued only once Opened has fired, so closeFrames counts from there: frames 1 and
    // closeFrames 3 close at +4. A failed opening gets no Closed.
    detail::Later(answer.closeFrames, [answer] {
      detail::Fire(OMAbsFeedback::kName, "Closed", Json{{"success", answer.success}},
                   OMAbsFeedback::Global().closed, answer.success);
    });
  });
}

}  // namespace sdk
