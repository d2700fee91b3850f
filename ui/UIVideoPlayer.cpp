#include "ui/UIVideoPlayer.h"

#include "core/App.h"
#include "core/AssetLoadHandleCtrl.h"
#include "core/GameLog.h"
#include "core/GameResource.h"
#include "core/MethodExtensionForKorvo.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/render/Texture.h"
#include "platform/video/VideoClip.h"

namespace korvo {

void UIVideoPlayer::OnFirstEnable() {
  if (!videoPlayer) return;
  startedSub_ = videoPlayer->started.Subscribe([this](video::VideoPlayer&) { Started(); });
  endSub_ = videoPlayer->loopPointReached.Subscribe([this](video::VideoPlayer&) { Ended(); });
}

// Resumes the music here too, since a disable can come before the clip reaches its end.
void UIVideoPlayer::OnDisable() {
  if (Music* m = App::Music()) m->unPauseMusic();
}

bool UIVideoPlayer::IsPlaying() const {
  return videoPlayer && videoPlayer->isPlaying();
}

void UIVideoPlayer::PlayVideo(const std::string& assName) {
  if (!videoPlayer) {
    GameLog::Error("UIVideoPlayer: no video player");
    return;
  }
  if (videoPlayer->targetTexture) videoPlayer->targetTexture->Release();
  const auto& clip = videoPlayer->clip();
  if (!clip || clip->name() != assName) {
    // From 0, two requests give 1 and 2; a routine that took 1 before waiting then finds 2 and
    // drops its clip.
    ++request_;
    StartRoutine(playAsync("Video/" + assName + ".mp4"));
  }
}

engine::Routine UIVideoPlayer::playAsync(std::string path) {
  std::shared_ptr<assets::AssetHandle> handle =
      GameResource::LoadResAsync(path, MatchMode::Other, GameResource::kMainPackage);
  const uint64_t request = request_;
  co_await handle;
  // A later PlayVideo asked for another clip meanwhile. Here and below the handle goes with the
  // routine's frame, as it does when the player's object is destroyed before the load completes.
  if (request != request_) co_return;
  std::shared_ptr<video::VideoClip> clip;
  if (auto asset = handle->AssetObject()) clip = video::VideoClip::FromAsset(*asset);
  auto& ctrl = MethodExtensionForKorvo::GetOrAddComponent<AssetLoadHandleCtrl>(Object());
  // A clip that cannot be shown leaves the player empty: the previous one must not play on and
  // end later as if it were the one asked for.
  auto leaveEmpty = [&] {
    if (videoPlayer) videoPlayer->SetClip(nullptr);
    ctrl.ReleaseHandle();
  };
  if (!clip || !videoPlayer) {
    GameLog::Error("UIVideoPlayer: cannot load " + path + " (" + handle->LastError() + ")");
    leaveEmpty();
    co_return;
  }
  videoPlayer->SetClip(clip);
  videoPlayer->Play();
  if (!videoPlayer->isPrepared()) {  // the player logged why it cannot decode it
    GameLog::Error("UIVideoPlayer: cannot play " + path);
    leaveEmpty();
    co_return;
  }
  ctrl.ReleaseHandle();  // the previous clip is off the player now
  ctrl.SetHanler(path, handle);
  if (Music* m = App::Music()) {
    m->pauseMusic();
    videoPlayer->SetDirectAudioVolume(0, m->m_fMusicVolume);
  }
}

void UIVideoPlayer::Started() {
  GameLog::Log(kStartLog);
  if (OnStartPaly) OnStartPaly();
}

void UIVideoPlayer::Ended() {
  GameLog::Log(kEndLog);
  if (videoPlayer) {
    videoPlayer->SetFrame(videoPlayer->frameCount());
    videoPlayer->Pause();
  }
  // The callback runs before the music is resumed below.
  if (OnEndPlay) OnEndPlay();
  if (Music* m = App::Music()) m->unPauseMusic();
}

namespace {

void RegisterVideoPlayerTypes() {
  using engine::TypeRegistry;
  if (TypeRegistry::Find<UIVideoPlayer>()) return;
  TypeRegistry::Register<UIVideoPlayer>("UIVideoPlayer")
      .Field("videoPlayer", &UIVideoPlayer::videoPlayer);
}

// The comma expression yields true, so initializing this constant runs the registration.
const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&RegisterVideoPlayerTypes), true);

}  // namespace

}  // namespace korvo
