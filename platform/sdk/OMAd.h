#pragma once
// The publisher SDK's ad mediation: reward-video ad objects and the mediation service that makes
// them. An ad loads, then is cached (ready to show), then shows once; its handlers are called on
// later frames as the script in use says. A disposed ad calls nothing more. Before the SDK has
// started a load fails with kNotStarted; showing an ad that is not cached fails. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sdk/OMSdkTypes.h"

namespace sdk {

class OMAbsRewardVideoAd : public std::enable_shared_from_this<OMAbsRewardVideoAd> {
 public:
  static constexpr const char* kName = "OMAbsRewardVideoAd";
  static constexpr int32_t kNotReady = -2;

  std::function<void()> OnAdVideoDidSkip;
  std::function<void()> OnAdLoaded;
  std::function<void()> OnRewardAdCached;
  std::function<void(int32_t, const std::string&)> OnLoadError;
  std::function<void()> OnAdShow;
  std::function<void()> OnAdClose;
  std::function<void(bool, int32_t, const std::string&)> OnRewardAdVerify;
  std::function<void()> OnVideoError;
  std::function<void()> OnVideoComplete;
  std::function<void()> OnAdClick;
  std::function<void(int32_t, const std::string&)> OnAdShowFail;

  void LoadRewardAd(const OMRewardVideoAdRequestParams& params);
  void ShowRewardAd();
  void Dispose();

  uint64_t id() const { return id_; }
  bool cached() const { return cached_; }
  bool disposed() const { return disposed_; }

 private:
  friend class OMMediationAdService;

  uint64_t id_ = 0;
  bool cached_ = false;
  bool disposed_ = false;
  bool requested_ = false;  // LoadRewardAd was called
  OMRewardVideoAdRequestParams params_;
  size_t answer_ = 0;  // index of the script's ad answer for this ad
};

class OMMediationAdService {
 public:
  static constexpr const char* kName = "OMMediationAdService";
  std::shared_ptr<OMAbsRewardVideoAd> CreateRewardVideoAd();
  void SetLocationPermissionSwitch(bool on);
  bool locationPermission() const { return location_; }

 private:
  bool location_ = true;
  uint64_t nextId_ = 0;
};

class OMSDKAd {
 public:
  static OMMediationAdService& GetMediationAdService();
};

}  // namespace sdk
