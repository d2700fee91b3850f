/*
 * Plays a clip against a clock: a frame service calls Advance on the active players, which turns
 * elapsed time into a due frame, decodes up to it and uploads it to a texture. Sound decoded along
 * the way is queued to an audio stream. Prepare opens the clip on demand and has to succeed before
 * frames are decoded. decoded_ counts frames taken from the decoder, while frame_ is the position
 * shown, -1 before the first.
 */
#include "platform/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioStream.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/FrameServices.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Time.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/video/VideoClip.h"

namespace video {
namespace detail {

// The context's video service: the live players, stepped once per frame.
struct VideoState {
  std::vector<engine::Ref<VideoPlayer>> players;
  std::vector<engine::Ref<VideoPlayer>> snapshot;  // reused each frame
  engine::Subscription service;

  void Step() {
    // Handlers run from Advance may create or destroy players, which changes the list, so a copy
    // is walked and its entries are tested when their turn comes.
    snapshot = players;
    const double dt = engine::Time::unscaledDeltaTime();
    for (engine::Ref<VideoPlayer>& p : snapshot)
      if (p && p->isActiveAndEnabled()) p->Advance(dt);
  }
};

engine::Owned<VideoState> NewVideoState() {
  auto* s = new VideoState;
  // The callback holds a plain pointer to the state, which in turn keeps the subscription.
  s->service = engine::FrameServices::Add("video", [s] { s->Step(); });
  return engine::MakeOwned(s);
}

}  // namespace detail

namespace {

// Whether a decoding step gave a frame (neither the end nor a failure).
bool Gave(const engine::Result<bool>& next) {
  return next.ok() && next.value();
}

detail::VideoState& V() {
  return engine::Context::Current().video();
}

}  // namespace

VideoPlayer::VideoPlayer() = default;

// Takes the settings and shares the clip, but not the decoder, sound or position, so a copy opens
// the clip for itself.
VideoPlayer::VideoPlayer(const VideoPlayer& o)
    : Component(o),
      targetTexture(o.targetTexture),
      isLooping(o.isLooping),
      playbackSpeed(o.playbackSpeed),
      clip_(o.clip_),
      volumes_(o.volumes_) {}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::OnCreate() {
  V().players.emplace_back(this);
}

void VideoPlayer::OnDestroyed() {
  std::erase_if(V().players,
                [this](const engine::Ref<VideoPlayer>& p) { return !p || p.Get() == this; });
}

// Setting the same clip again changes nothing, not even the position. Another clip clears failed_,
// so it gets its own attempt at opening.
void VideoPlayer::SetClip(std::shared_ptr<VideoClip> clip) {
  if (clip == clip_) return;
  clip_ = std::move(clip);
  decoder_.Close();
  sound_.reset();
  playing_ = false;
  startPending_ = false;
  failed_ = false;
  atEnd_ = false;
  frame_ = -1;
  decoded_ = 0;
  clock_ = 0;
}

// While the decoder is closed, failed_ makes Prepare give up quietly, so a clip that cannot open
// is reported once. The handler runs last and sees the player already stopped.
void VideoPlayer::Fail(const std::string& what) {
  failed_ = true;
  playing_ = false;
  if (sound_) sound_->Stop();
  startPending_ = false;
  engine::Console::Error("VideoPlayer '" + name() + "': clip '" + (clip_ ? clip_->name() : "") +
                         "' cannot be played: " + what);
  errorReceived.Invoke(*this, what);
}

bool VideoPlayer::Prepare() {
  if (decoder_.isOpen()) return true;
  if (failed_) return false;
  if (!clip_) {
    Fail("no clip");
    return false;
  }
  if (engine::Result<void> opened = decoder_.Open(clip_->bytes()); !opened) {
    Fail(opened.error());
    return false;
  }
  const ClipInfo& info = decoder_.info();
  // A texture of the right size is kept, so whoever already shows it goes on seeing the new
  // frames.
  if (!texture_ || texture_->width() != info.width || texture_->height() != info.height)
    texture_ = std::make_shared<render::Texture2D>(info.width, info.height);
  texture_->SetName(clip_->name());
  if (static_cast<int>(volumes_.size()) < info.audioTrackCount)
    volumes_.resize(static_cast<size_t>(info.audioTrackCount), 1.0f);
  sound_.reset();
  if (info.audioChannels > 0) {
    sound_ = std::make_unique<audio::AudioStream>(info.audioChannels, info.audioRate);
    sound_->SetVolume(GetDirectAudioVolume(0));
  }
  frame_ = -1;
  decoded_ = 0;
  clock_ = 0;
  atEnd_ = false;
  return true;
}

void VideoPlayer::Play() {
  if (!Prepare()) return;
  if (atEnd_) {
    if (!Rewind()) return;
  }
  // Calling Play while already playing does not announce another start.
  if (!playing_) startPending_ = true;
  playing_ = true;
  if (sound_) sound_->Play();
}

void VideoPlayer::Pause() {
  playing_ = false;
  startPending_ = false;
  if (sound_) sound_->Pause();
}

void VideoPlayer::Stop() {
  // Pausing first clears playing_, so Rewind does not start the sound again.
  Pause();
  if (decoder_.isOpen()) Rewind();
}

bool VideoPlayer::Rewind() {
  if (engine::Result<void> rewound = decoder_.Rewind(); !rewound) {
    Fail(rewound.error());
    return false;
  }
  frame_ = -1;
  decoded_ = 0;
  clock_ = 0;
  atEnd_ = false;
  if (sound_) {
    sound_->Stop();
    if (playing_) sound_->Play();
  }
  return true;
}

void VideoPlayer::QueueSound() {
  decoder_.TakeAudio(samples_);
  if (sound_ && !samples_.empty()) sound_->Queue(samples_);
}

// Counts and shows a frame only once it has decoded; at the end or on a failure the texture and
// position stay as they were.
engine::Result<bool> VideoPlayer::ShowNext() {
  engine::Result<bool> next = decoder_.Next(&pixels_);
  if (!Gave(next)) return next;
  ++decoded_;
  frame_ = decoded_ - 1;
  texture_->SetPixels(pixels_);
  texture_->Apply();
  if (targetTexture) render::Renderer::Current().Blit(texture_, targetTexture);
  return true;
}

// Seeks by decoding forward. With 10 frames decoded, a seek to 12 drops 10 and 11 and shows 12; a
// seek to 9 rewinds first, since that frame has already left the decoder.
void VideoPlayer::SetFrame(int64_t frame) {
  if (!Prepare()) return;
  const int64_t count = frameCount();
  if (frame >= count) {
    frame_ = count;
    atEnd_ = true;
    return;
  }
  frame = std::max<int64_t>(frame, 0);
  if (frame < decoded_ && !Rewind()) return;
  while (decoded_ < frame) {
    engine::Result<bool> next = decoder_.Next(nullptr);
    if (!Gave(next)) return EndOfData(next);
    ++decoded_;
  }
  if (engine::Result<bool> shown = ShowNext(); !Gave(shown)) return EndOfData(shown);
  atEnd_ = false;
  // Sets the clock to match, so playback goes on from here: frame 45 at 30 per second is 1.5
  // seconds.
  clock_ = static_cast<double>(frame) / std::max(frameRate(), 1e-6);
  // The sound of a seek starts at the frame reached, not with what was skipped.
  decoder_.TakeAudio(samples_);
  if (sound_) {
    sound_->Stop();
    if (playing_) sound_->Play();
  }
}

void VideoPlayer::EndOfData(const engine::Result<bool>& last) {
  if (!last.ok()) {
    Fail(last.error());
    return;
  }
  ReachEnd();
}

void VideoPlayer::ReachEnd() {
  atEnd_ = true;
  if (!isLooping) playing_ = false;  // the sound already queued plays out
  loopPointReached.Invoke(*this);
  // A handler may have paused, stopped or swapped the clip; loop only if it left the end as is.
  if (isLooping && playing_ && atEnd_ && decoder_.isOpen()) Rewind();
}

void VideoPlayer::Advance(double dt) {
  if (!playing_ || !decoder_.isOpen()) return;
  clock_ += dt * std::max(playbackSpeed, 0.0f);
  // In double first: a damaged header may claim any rate, and the cast must stay in range.
  // A clip whose length the container does not give plays until its data ends.
  const int64_t count = frameCount() > 0 ? frameCount() : int64_t{1} << 52;
  // The small addition lets a product rounded to 2.9999999999 still count as frame 3.
  const double due = std::floor(clock_ * frameRate() + 1e-9);
  int64_t target = due >= static_cast<double>(count) ? count : static_cast<int64_t>(due);
  if (frame_ < 0) target = std::max<int64_t>(target, 0);
  if (target > frame_) {
    while (decoded_ < target) {
      engine::Result<bool> next = decoder_.Next(nullptr);
      if (!Gave(next)) return EndOfData(next);
      ++decoded_;
    }
    // Stays false when the target is the frame count, which the code below treats as the end.
    engine::Result<bool> shown = false;
    if (target < count) shown = ShowNext();
    // Must come before EndOfData, whose rewind for a loop would discard samples still in the
    // decoder.
    QueueSound();
    if (!Gave(shown)) return EndOfData(shown);
  }
  if (startPending_) {
    // Cleared before the call, so a start requested by the handler itself is not lost.
    startPending_ = false;
    started.Invoke(*this);
  }
}

// Accepts tracks 0 to 63, also before the clip is opened. Setting track 3 on an empty list fills 0
// to 2 with full volume. Track 0 alone reaches the sound stream.
void VideoPlayer::SetDirectAudioVolume(int track, float volume) {
  if (track < 0 || track >= 64) return;
  if (static_cast<size_t>(track) >= volumes_.size())
    volumes_.resize(static_cast<size_t>(track) + 1, 1.0f);
  volumes_[static_cast<size_t>(track)] = std::clamp(volume, 0.0f, 1.0f);
  if (track == 0 && sound_) sound_->SetVolume(volumes_[0]);
}

float VideoPlayer::GetDirectAudioVolume(int track) const {
  if (track < 0 || static_cast<size_t>(track) >= volumes_.size()) return 1.0f;
  return volumes_[static_cast<size_t>(track)];
}

namespace {

void RegisterVideoTypes() {
  if (engine::TypeRegistry::Find<VideoPlayer>()) return;
  engine::TypeRegistry::Register<VideoPlayer>("VideoPlayer")
      .Field("isLooping", &VideoPlayer::isLooping)
      .Field("playbackSpeed", &VideoPlayer::playbackSpeed);
}

// The comma expression makes the registration run during static initialisation; the constant
// merely gives it something to initialise.
const bool kRegistered = (engine::TypeRegistry::RegisterInEveryContext(&RegisterVideoTypes), true);

}  // namespace

}  // namespace video
