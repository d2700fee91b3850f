#include "apps/korvo-boot/SdkSteps.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "platform/sdk/AnalyticsSdk.h"
#include "startup/GameSdk.h"
#include "startup/GameSdkThinking.h"

namespace korvo::bootapp {

using Json = nlohmann::ordered_json;

namespace {

// Counted in frames: at the boot loop's 60 per second, about a sixth of a second.
constexpr int kDefaultPause = 10;

const std::initializer_list<const char*> kCalls = {"Login",
                                                   "SwitchAccount",
                                                   "DestroyAD",
                                                   "OpenUserFeedback",
                                                   "OpenPersonalPrivacySettingsWindow",
                                                   "th_logout",
                                                   "LoadAD",
                                                   "ShowAD",
                                                   "tk_login",
                                                   "tk_track",
                                                   "FlushAnalytics",
                                                   "Hold"};

// Flushed line by line, so the output is complete up to the last event even when a held run is
// killed.
void Print(std::FILE* out, const std::string& line) {
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

const char* Flag(bool b) {
  return b ? "true" : "false";
}

std::string Text(const Json& step, const char* key) {
  auto it = step.find(key);
  return it != step.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string CheckGameSteps(const Json& steps) {
  if (!steps.is_array()) return "the game steps are not a list";
  for (size_t i = 0; i < steps.size(); ++i) {
    const Json& s = steps[i];
    const std::string where = "game[" + std::to_string(i) + "]";
    // The order matters: indexing a const object with a key it lacks is undefined in
    // nlohmann::json, so `contains` has to come first.
    if (!s.is_object() || !s.contains("call") || !s["call"].is_string())
      return where + " has no \"call\"";
    bool known = false;
    // Compares the text, not the pointers, and case counts. A new call needs an entry in kCalls as
    // well as a branch in GameSteps::Run.
    for (const char* c : kCalls) known = known || s["call"] == c;
    if (!known) return where + " calls an unknown \"" + s["call"].get<std::string>() + "\"";
    // The upper bound also keeps the value within the int that Frame stores it in; 0 is allowed
    // and lets the next step run on the very next frame.
    if (s.contains("frames") &&
        (!s["frames"].is_number_integer() || s["frames"].get<int64_t>() < 0 ||
         s["frames"].get<int64_t>() > 100000))
      return where + " \"frames\" is not a count of frames";
    if (s.contains("rewardAmount") && !s["rewardAmount"].is_number_integer())
      return where + " \"rewardAmount\" is not an integer";
    if (s.contains("properties") && !s["properties"].is_object() && !s["properties"].is_null())
      return where + " \"properties\" is not an object";
  }
  return "";
}

void WatchSdkFacade(std::FILE* out) {
  GameSdk* sdk = GameSdk::Instance().Get();
  if (!sdk) return;
  auto login = [out](const char* name) {
    // The record's text form holds the session token: print only the account's public side.
    return [out, name](const std::shared_ptr<LoginUserArgs>& a) {
      Print(out, std::string("korvo-boot: sdk: ") + name + " OpenID=" + (a ? a->OpenID : "") +
                     " Dept=" + (a ? a->Dept : ""));
    };
  };
  auto fail = [out](const char* name) {
    return [out, name](int32_t code, const std::string& message) {
      Print(out,
            std::string("korvo-boot: sdk: ") + name + " " + std::to_string(code) + " " + message);
    };
  };
  sdk->onLoginSuccess = login("onLoginSuccess");
  sdk->onVisitorBindSuccess = login("onVisitorBindSuccess");
  sdk->onSwitchAccountSuccess = login("onSwitchAccountSuccess");
  sdk->onLoginFail = fail("onLoginFail");
  sdk->onVisitorBindFail = fail("onVisitorBindFail");
  sdk->onSwitchAccountFail = fail("onSwitchAccountFail");
  sdk->onLoginBoxPop = [out] { Print(out, "korvo-boot: sdk: onLoginBoxPop"); };
  sdk->onShowToast = [out](const std::string& text) { Print(out, "korvo-boot: toast: " + text); };
}

GameSteps::GameSteps(Json steps, std::FILE* out) : steps_(std::move(steps)), out_(out) {
  if (!steps_.is_array()) steps_ = Json::array();
}

// The checks go from the longest wait to the shortest: a hold never ends, a flush delays the
// pause, and the pause delays the next step. With the default pause, a step run on frame 1 is
// followed by ten waiting frames, and frame 12 runs the next step or returns true. An empty list
// returns true at once.
bool GameSteps::Frame() {
  if (holding_) return false;
  if (flushing_) {
    // Both must be clear, since a queue can be empty while its last batch is still being posted.
    if (sdk::AnalyticsSdk::Queued() > 0 || sdk::AnalyticsSdk::Posting()) return false;
    flushing_ = false;
    Print(out_, "korvo-boot: game: analytics flushed");
  }
  if (pause_ > 0) {
    --pause_;
    return false;
  }
  if (next_ >= steps_.size()) return true;
  const Json& step = steps_[next_++];
  Run(step);
  // Set after Run, also for a flush, whose pause starts counting only when the flush is over.
  // `value` throws if "frames" has a wrong type, hence the earlier check.
  pause_ = step.value("frames", kDefaultPause);
  return false;
}

void GameSteps::Run(const Json& step) {
  const std::string call = Text(step, "call");
  auto result = [&](const std::string& text) {
    Print(out_, "korvo-boot: game: " + call + " -> " + text);
  };
  GameSdk* sdk = GameSdk::Instance().Get();
  if (!sdk) return result("no SDK facade");
  auto* thinking = dynamic_cast<GameSdkThinking*>(sdk);
  std::FILE* out = out_;

  if (call == "Login") return result(Flag(sdk->Login()));
  if (call == "SwitchAccount") return result(Flag(sdk->SwitchAccount()));
  if (call == "DestroyAD") return result(Flag(sdk->DestroyAD()));
  if (call == "OpenUserFeedback") return result(Flag(sdk->OpenUserFeedback()));
  if (call == "OpenPersonalPrivacySettingsWindow")
    return result(Flag(sdk->OpenPersonalPrivacySettingsWindow()));
  if (call == "LoadAD") {
    const bool asked = sdk->LoadAD(
        Text(step, "rewardName"), step.value("rewardAmount", 0), Text(step, "mediaExtraKey"),
        Text(step, "mediaExtra"), [out](bool ok, const std::string& text) {
          Print(out, std::string("korvo-boot: sdk: LoadAD loaded ") + Flag(ok) + " " + text);
        });
    return result(Flag(asked));
  }
  if (call == "ShowAD") {
    const bool asked = sdk->ShowAD([out](bool ok, float amount, const std::string& name) {
      Print(out, std::string("korvo-boot: sdk: ShowAD playEnd ") + Flag(ok) + " " +
                     std::to_string(static_cast<int>(amount)) + " " + name);
    });
    return result(Flag(asked));
  }
  if (call == "FlushAnalytics") {
    flushing_ = true;
    return result(std::to_string(sdk::AnalyticsSdk::Queued()) + " queued");
  }
  if (call == "Hold") {
    holding_ = true;
    return result("holding");
  }
  if (!thinking) return result("not an analytics facade");
  const Json properties = step.value("properties", Json());
  if (call == "tk_login") {
    thinking->tk_login(Text(step, "openid"), properties);
  } else if (call == "tk_track") {
    thinking->tk_track(Text(step, "event"), properties);
  } else if (call == "th_logout") {
    thinking->th_logout();
  }
  result("done");
}

}  // namespace korvo::bootapp
