#pragma once
// The SDK side of a korvo-boot run: the facade's events printed as "korvo-boot: sdk: ..." lines
// (toasts as "korvo-boot: toast: ..."), and the game steps of an SDK script, run on the facade
// once the login scene runs, one per frame with a pause after each, each printed as
// "korvo-boot: game: <call> -> <result>".
//
//   {"call": "Login" | "SwitchAccount" | "DestroyAD" | "OpenUserFeedback" |
//            "OpenPersonalPrivacySettingsWindow" | "th_logout"}
//   {"call": "LoadAD", "rewardName": "gold", "rewardAmount": 50, "mediaExtraKey": "",
//    "mediaExtra": ""}
//   {"call": "ShowAD"}
//   {"call": "tk_login", "openid": "o1", "properties": {...} | null}
//   {"call": "tk_track", "event": "name", "properties": {...} | null}
//   {"call": "FlushAnalytics"}   waits until the analytics client has posted what it holds
//   {"call": "Hold"}             runs frames until the run times out (or is killed)
// Every step may carry "frames": the pause after it (default 10).

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace korvo::bootapp {

// Empty when every step is one of the above, else the first problem.
std::string CheckGameSteps(const nlohmann::ordered_json& steps);

// Prints the events of the boot scene's SDK facade (GameSdk::Instance()) to `out`.
void WatchSdkFacade(std::FILE* out);

class GameSteps {
 public:
  GameSteps(nlohmann::ordered_json steps, std::FILE* out);
  bool empty() const { return steps_.empty(); }
  // One frame's work; true once every step ran and its pause is over.
  bool Frame();

 private:
  void Run(const nlohmann::ordered_json& step);

  nlohmann::ordered_json steps_;
  std::FILE* out_;
  size_t next_ = 0;
  int pause_ = 0;
  bool flushing_ = false;
  bool holding_ = false;
};

}  // namespace korvo::bootapp
