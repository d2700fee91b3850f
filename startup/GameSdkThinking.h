#pragma once
// The SDK facade with the analytics service: starts the analytics client when the SDK-ready
// signal is prepared (once per facade) and offers the game logic login, logout, the distinct
// id and event tracking on it, all switched by UseThinking. GameOneSDK is the same facade
// under its own type name. Main thread only.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Ref.h"
#include "startup/GameSdk.h"

namespace korvo {

class GameSdkThinking : public GameSdk {
 public:
  using Properties = nlohmann::ordered_json;  // an object of text keys, or null for none

  static constexpr const char* kAppId = "3c07d2b9e4615f08c2d7b3e9016a4c5d";

  // The first facade of this class or a derived one that ran InitSdk in the current context
  // (kept in its slot); never replaced.
  static engine::Ref<GameSdkThinking>& Instance();

  // The analytics receiver: "https://" + ThinkingHost, unless ThinkingServerUrl names a whole
  // URL (a development receiver). The default host never resolves, so nothing leaves the
  // machine unless a build configures it.
  std::string ThinkingHost = "receiver.invalid";
  std::string ThinkingServerUrl;

  void InitSdk() override;

  void tk_login(const std::string& openid, const Properties& properties);
  void th_logout();
  std::string tk_getDistinctId();
  void tk_track(const std::string& eventName, const Properties& properties);

  std::string ReceiverUrl() const;
  // Whether this facade has started the analytics client.
  bool thinkingStarted() const { return thinkingStarted_; }

  static void RegisterType();

 protected:
  void setInitEnd() override;

 private:
  bool thinkingStarted_ = false;
};

class GameOneSDK : public GameSdkThinking {
 public:
  static void RegisterType();
};

// Stand-in for an age-rating service: answers at once with fixed values.
class TapSdk {
 public:
  // Calls `callfunc` with 500 before returning; `userid` is not used.
  template <class F>
  static void Init(const std::string& /*userid*/, F&& callfunc) {
    callfunc(500);
  }
  static int GetAgeRange() { return 20; }
};

}  // namespace korvo
