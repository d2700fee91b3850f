#pragma once
// The SDK facade: one scene component of the boot scene, kept across scene loads and reached
// through GameSdk::Instance(). It fetches the version record and raises the SDK-ready signal the
// boot screen's start-up gate waits for, and carries the SDK records and login handlers the game
// logic uses. The virtual operations default to behaviour that needs no SDK; the SDK variants
// derive from this class and override them. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/Ref.h"
#include "platform/json/Node.h"
#include "startup/GameSdkTypes.h"
#include "startup/LoginUserArgs.h"

namespace korvo {

class Updater;

// What the facade calls on the boot screen when the version record or the SDK-ready signal
// arrives. The boot screen component implements it; the facade calls the one its boot scene
// handed over (SetBootScene), and only while it exists.
class IBootScreen {
 public:
  virtual ~IBootScreen() = default;
  // The start-up gate; may be called any number of times.
  virtual void CheckAutoStart() = 0;
};

class GameSdk : public engine::Component {
 public:
  using LoginHandler = engine::Delegate<void(const std::shared_ptr<LoginUserArgs>&)>;
  using FailHandler = engine::Delegate<void(int32_t, const std::string&)>;
  using ResultHandler = engine::Delegate<void(bool, const std::string&)>;
  using PlayEndHandler = engine::Delegate<void(bool, float, const std::string&)>;

  // The first facade created in the current context (kept in its slot); empty once it is
  // destroyed.
  static engine::Ref<GameSdk>& Instance();

  bool SdkInitEnd = false;
  bool IsDebug = true;
  std::string ServerUrl;
  enServerTypeUrl ServerTypeUrl = enServerTypeUrl::None;
  std::string AppChannel = "vesk";
  bool UseThinking = true;
  json::Node ServerVersionInfo;  // null until a usable reply arrived
  std::string CdnUrl;

  // Hosts of the version-service endpoints that ServerTypeUrl selects: the game maker's web
  // server and the publisher's server. Deployment settings; the placeholders never resolve.
  std::string MakerHost = "maker.invalid";
  std::string PublisherHost = "publisher.invalid";

  engine::Delegate<void(const std::string&)> onShowToast;
  LoginHandler onLoginSuccess;
  FailHandler onLoginFail;
  LoginHandler onVisitorBindSuccess;
  FailHandler onVisitorBindFail;
  LoginHandler onSwitchAccountSuccess;
  FailHandler onSwitchAccountFail;
  engine::Delegate<void()> onLoginBoxPop;

  GameSdkInfo SdkInfo;
  std::shared_ptr<LoginUserArgs> LoginArgs;  // the last successful login, or null
  int32_t _adRewardAmount = 0;
  std::string _adRewardName;

  GameSdk() = default;
  GameSdk(const GameSdk&) = default;  // copies are fresh facades (Instantiate)
  ~GameSdk() override = default;

  // Sends the version request; in debug mode also raises the SDK-ready signal at once.
  virtual void InitSdk();

 protected:
  // Raises the SDK-ready signal 200 ms (real time) later, then tries the start-up gate.
  virtual void setInitEnd();
  // The boot goes no further (the version record or the SDK start failed): ends the boot
  // scene's boot state with `reason`.
  void FailBoot(std::string reason);
  void OnFirstEnable() override {}
  void OnFrame() override {}

 public:
  virtual std::string GetUserAgreementStr();
  virtual void OnClickUserAgreement(int32_t type);
  virtual bool Login() { return false; }
  virtual bool SwitchAccount() { return false; }
  virtual bool OpenUserFeedback() { return false; }
  virtual bool OpenPersonalPrivacySettingsWindow() { return false; }
  virtual void ReportRoleInfo(const json::Node& roleInfo);
  virtual void RequireIDFA(ResultHandler call);
  virtual bool LoadAD(const std::string& rewardName, int32_t rewardAmount,
                      const std::string& mediaExtraKey, const std::string& mediaExtra,
                      ResultHandler loaded);
  virtual bool ShowAD(PlayEndHandler playEnd);
  virtual bool DestroyAD() { return true; }

  // Raises onShowToast; false when no handler is set.
  bool ShowToast(const std::string& str);
  // Opens the system's mail composer through the Android bridge; false (with an error line)
  // when that fails, as it does without an Android activity.
  bool SendEmail(const std::string& email, const std::string& title, const std::string& content);

  // Registers GameSdk and its authored fields with the engine's type registry; the variants
  // register themselves with .Inherit<GameSdk>().
  static void RegisterType();

  // The boot scene the facade reports to: its boot screen (a component implementing
  // IBootScreen) and its package updater, whose boot state a failed version record ends. The
  // scene's updater hands both over at its first enable; the facade outlives boot scenes, so
  // each one hands over its own.
  void SetBootScene(engine::Ref<engine::Component> screen, engine::Ref<Updater> updater);

 protected:
  void OnCreate() override;

 private:
  std::string getServerUrl();
  void onLoadVersionInfo(const json::Node& res);
  // Calls CheckAutoStart of the boot scene's screen, while there is one.
  void CallBootScreenCheckAutoStart();

  engine::Ref<engine::Component> bootScreen_;
  engine::Ref<Updater> updater_;
};

}  // namespace korvo
