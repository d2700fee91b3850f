#pragma once
// The SDK facade of the publisher's builds: besides the version request it starts the
// publisher SDK (outside debug mode) with its account, real-name and privacy-window hooks; the
// SDK's successful start supplies the device and SDK ids and raises the SDK-ready signal 200 ms
// later, a failed start stops the boot with an error dialog. Afterwards it serves login and
// account switch, reward-video ads, the feedback window and the privacy settings window.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/sdk/OMAccount.h"
#include "platform/sdk/OMAd.h"
#include "platform/sdk/OMSdkTypes.h"
#include "startup/GameSdkThinking.h"

namespace korvo {

class GameSdkVesk : public GameSdkThinking {
 public:
  static constexpr const char* kAndroidRewardAdId = "476018325";
  static constexpr const char* kIosRewardAdId = "476018614";

  sdk::OMInitSuccessInfo info;
  std::unique_ptr<sdk::OMAbsAccount> _account;
  std::shared_ptr<sdk::OMAbsRewardVideoAd> _rewardVideoAd;  // one ad from LoadAD to DestroyAD

  void InitSdk() override;
  bool Login() override;
  bool SwitchAccount() override;
  bool OpenUserFeedback() override;
  bool OpenPersonalPrivacySettingsWindow() override;
  void RequireIDFA(ResultHandler call) override;
  bool LoadAD(const std::string& rewardName, int32_t rewardAmount, const std::string& mediaExtraKey,
              const std::string& mediaExtra, ResultHandler loaded) override;
  bool ShowAD(PlayEndHandler playEnd) override;
  bool DestroyAD() override;

  static void RegisterType();

 protected:
  void OnDestroyed() override;

 private:
  void initAccount();
  void initAddiction();
  void initPush();
  void onInitSuccess(const sdk::OMInitSuccessInfo& record);
  void onInitFail(int32_t code, const std::string& message);

  // The privacy window's handlers: each InitSdk adds one pair.
  std::vector<engine::Subscription> privacyHandlers_;
};

}  // namespace korvo
