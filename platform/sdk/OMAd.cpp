/*
 * Plays out reward-video ads from scripted answers instead of real ones. LoadRewardAd picks the
 * ad's answer and schedules the loaded and cached steps, and ShowRewardAd, allowed once the ad is
 * cached, schedules the show, its outcome and the close. Handlers are reached through
 * detail::Later, on a weak pointer, so a pending step neither keeps an ad alive nor reaches a
 * disposed one. Each public call is journaled before its conditions are checked, so refused calls
 * appear too.
 */
#include "platform/sdk/OMAd.h"

#include <utility>

#include "platform/sdk/EventJournal.h"
#include "platform/sdk/OMAccount.h"
#include "platform/sdk/SdkState.h"

namespace sdk {
namespace {

using Ad = OMAbsRewardVideoAd;

// Calls one of the ad's handlers `frames` frames from now, unless the ad is gone or disposed.
template <class Member, class... A>
void FireLater(const std::shared_ptr<Ad>& ad, int frames, const char* handler, Json args,
               Member member, A... a) {
  // The strong pointer taken in the callback keeps the ad alive while its handler runs, even if
  // the handler drops the game's last reference. The handler is looked up through member at that
  // moment, so one assigned after the load or show call is still used.
  std::weak_ptr<Ad> weak = ad;
  detail::Later(frames, [weak, handler, args = std::move(args), member, a...]() mutable {
    std::shared_ptr<Ad> self = weak.lock();
    if (!self || self->disposed()) return;
    args["ad"] = self->id();
    detail::Fire(Ad::kName, handler, std::move(args), (*self).*member, a...);
  });
}

}  // namespace

std::shared_ptr<OMAbsRewardVideoAd> OMMediationAdService::CreateRewardVideoAd() {
  auto ad = std::make_shared<OMAbsRewardVideoAd>();
  // Incremented first, so ids start at 1 and 0 stays the value of an ad not made by this service.
  ad->id_ = ++nextId_;
  EventJournal::Record(kName, "CreateRewardVideoAd", Json{{"ad", ad->id_}});
  return ad;
}

void OMMediationAdService::SetLocationPermissionSwitch(bool on) {
  location_ = on;
  EventJournal::Record(kName, "SetLocationPermissionSwitch", Json{{"on", on}});
}

OMMediationAdService& OMSDKAd::GetMediationAdService() {
  return detail::Sdk().adService;
}

void OMAbsRewardVideoAd::LoadRewardAd(const OMRewardVideoAdRequestParams& p) {
  EventJournal::Record(
      kName, "LoadRewardAd",
      Json{{"ad", id_},
           {"android_AdId", p.android_AdId},
           {"ios_AdId", p.ios_AdId},
           {"expectedImageSize", {p.expectedImageSize.width, p.expectedImageSize.height}},
           {"videoPlayOrientation", p.videoPlayOrientation},
           {"isPopDownLoadWindow", p.isPopDownLoadWindow},
           {"userID", p.userID},
           {"rewardName", p.rewardName},
           {"rewardAmount", p.rewardAmount},
           {"mediaExtraKey", p.mediaExtraKey},
           {"mediaExtra", p.mediaExtra}});
  // Ads come from the mediation service, owned by a shared pointer; any other one answers nothing.
  auto self = weak_from_this().lock();
  if (disposed_ || !self) return;
  if (!detail::Sdk().started) {
    FireLater(self, 1, "OnLoadError", Json{{"code", kNotStarted}, {"message", kNotStartedMessage}},
              &Ad::OnLoadError, kNotStarted, std::string(kNotStartedMessage));
    return;
  }
  if (requested_) {
    // One ad object serves one request; the SDK refuses a second load of the same object.
    FireLater(self, 1, "OnLoadError", Json{{"code", kNotReady}, {"message", "already loaded"}},
              &Ad::OnLoadError, kNotReady, std::string("already loaded"));
    return;
  }
  // Set after the started check, so a load refused for that reason does not use up the object and
  // may be repeated.
  requested_ = true;
  params_ = p;
  // Each accepted load takes the next index. It is kept because ShowRewardAd looks up its outcome
  // with the same index.
  answer_ = detail::Sdk().adAnswers++;
  const ScriptAd a = detail::Answer(SdkScript::Current().ads, answer_);
  if (!a.loadOk) {
    FireLater(self, a.frames, "OnLoadError", Json{{"code", a.code}, {"message", a.message}},
              &Ad::OnLoadError, a.code, a.message);
    return;
  }
  FireLater(self, a.frames, "OnAdLoaded", Json::object(), &Ad::OnAdLoaded);
  std::weak_ptr<Ad> weak = self;
  // Counted from the load call, not from OnAdLoaded: with frames 2 and cacheFrames 3, the ad is
  // loaded after 2 frames and cached after 5.
  detail::Later(a.frames + a.cacheFrames, [weak] {
    std::shared_ptr<Ad> ad = weak.lock();
    if (!ad || ad->disposed()) return;
    // Set before the handler is fired, so a handler that calls ShowRewardAd at once finds the ad
    // ready.
    ad->cached_ = true;
    detail::Fire(kName, "OnRewardAdCached", Json{{"ad", ad->id()}}, ad->OnRewardAdCached);
  });
}

void OMAbsRewardVideoAd::ShowRewardAd() {
  EventJournal::Record(kName, "ShowRewardAd", Json{{"ad", id_}});
  auto self = weak_from_this().lock();
  if (disposed_ || !self) return;
  if (!cached_) {
    FireLater(self, 1, "OnAdShowFail", Json{{"code", kNotReady}, {"message", "ad is not ready"}},
              &Ad::OnAdShowFail, kNotReady, std::string("ad is not ready"));
    return;
  }
  // Cleared before the outcome is known, so a scripted show failure uses up the ad as well.
  cached_ = false;  // an ad shows once
  const ScriptAd a = detail::Answer(SdkScript::Current().ads, answer_);
  const int step = a.showFrames;
  if (a.show == AdShow::Fail) {
    FireLater(self, step, "OnAdShowFail", Json{{"code", a.code}, {"message", a.message}},
              &Ad::OnAdShowFail, a.code, a.message);
    return;
  }
  // at is the running delay from this call, raised by step for each event. With showFrames 2, a
  // click and AdShow::Ok, the events come after 2 (show), 4 (click), 6 (complete), 8 (verify) and
  // 10 (close) frames; a skip without a click gives 2, 4 and 6.
  int at = step;
  FireLater(self, at, "OnAdShow", Json::object(), &Ad::OnAdShow);
  if (a.click) FireLater(self, at += step, "OnAdClick", Json::object(), &Ad::OnAdClick);
  switch (a.show) {
    case AdShow::Ok:
      FireLater(self, at += step, "OnVideoComplete", Json::object(), &Ad::OnVideoComplete);
      // The amount and name are those of the accepted load; a refused second load does not replace
      // them.
      FireLater(
          self, at += step, "OnRewardAdVerify",
          Json{
              {"verify", a.verify}, {"amount", params_.rewardAmount}, {"name", params_.rewardName}},
          &Ad::OnRewardAdVerify, a.verify, params_.rewardAmount, params_.rewardName);
      break;
    case AdShow::Skip:
      FireLater(self, at += step, "OnAdVideoDidSkip", Json::object(), &Ad::OnAdVideoDidSkip);
      break;
    case AdShow::VideoError:
      FireLater(self, at += step, "OnVideoError", Json::object(), &Ad::OnVideoError);
      break;
    // Already handled by the early return above.
    case AdShow::Fail:
      break;
  }
  FireLater(self, at + step, "OnAdClose", Json::object(), &Ad::OnAdClose);
}

// Steps still scheduled check disposed_ when they come due, so disposing during a show also drops
// its OnAdClose.
void OMAbsRewardVideoAd::Dispose() {
  EventJournal::Record(kName, "Dispose", Json{{"ad", id_}});
  disposed_ = true;
  cached_ = false;
}

}  // namespace sdk
