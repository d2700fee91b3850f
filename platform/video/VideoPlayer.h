#pragma once
// A video player component: it plays a VideoClip into a texture, advanced by the frame loop at
// the clip's frame rate (the context's video service steps every live player at the frame
// services step, on unscaled time, so a paused game does not stall a cut-scene).
//
//   Play()   opens the clip if needed and plays from the current frame; `started` fires at the
//            first frame shown after it (once per Play from a stop, pause or end).
//   Pause()  keeps the frame; Play() goes on from it.
//   Stop()   back to frame 0, not playing.
//   frame    the index of the frame shown (-1 before the first); SetFrame seeks, and a frame at
//            or past frameCount() stands at the end.
//   end      after the last frame, `loopPointReached` fires once; the player then restarts
//            (isLooping) or stands at the end, not playing.
//
// Every decoded frame goes to texture() (CPU pixels, drawable at once) and, when set, is copied
// into targetTexture at the start of the next rendered frame. A clip that cannot be opened or
// decoded stops the player, logs one error line and fires `errorReceived`; nothing throws.
//
// Audio: the first audio track plays through an audio::AudioStream while the player plays (its
// sound is queued as the frames are decoded), at the direct volume of track 0. Every track has
// a direct volume (0..1, default 1); tracks after the first are not played.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/video/ClipDecoder.h"

namespace render {
class RenderTexture;
class Texture2D;
}  // namespace render

namespace audio {
class AudioStream;
}

namespace video {

class VideoClip;

class VideoPlayer : public engine::Component {
 public:
  VideoPlayer();
  VideoPlayer(const VideoPlayer& o);
  ~VideoPlayer() override;

  std::shared_ptr<render::RenderTexture> targetTexture;
  bool isLooping = false;
  float playbackSpeed = 1;

  const std::shared_ptr<VideoClip>& clip() const { return clip_; }
  // Replaces the clip: stops, and the next Play opens the new one.
  void SetClip(std::shared_ptr<VideoClip> clip);

  void Play();
  void Pause();
  void Stop();
  bool isPlaying() const { return playing_; }
  bool isPrepared() const { return decoder_.isOpen(); }

  int64_t frame() const { return frame_; }
  void SetFrame(int64_t frame);
  // 0 until the clip is opened (Play, SetFrame or Prepare).
  int64_t frameCount() const { return decoder_.info().frameCount; }
  double frameRate() const { return decoder_.info().frameRate; }
  int width() const { return decoder_.info().width; }
  int height() const { return decoder_.info().height; }
  // Opens the clip without playing. False (error logged and fired) when it cannot be read.
  bool Prepare();

  int audioTrackCount() const { return decoder_.info().audioTrackCount; }
  void SetDirectAudioVolume(int track, float volume);  // clamped to 0..1
  float GetDirectAudioVolume(int track) const;         // 1 when never set

  // The last frame shown; nullptr before the first.
  const std::shared_ptr<render::Texture2D>& texture() const { return texture_; }

  engine::Event<VideoPlayer&> started;
  engine::Event<VideoPlayer&> loopPointReached;
  engine::Event<VideoPlayer&, const std::string&> errorReceived;

  // The video service's step: advances by `dt` seconds of playback.
  void Advance(double dt);

 protected:
  void OnCreate() override;
  void OnDestroyed() override;

 private:
  engine::Result<bool> ShowNext();  // decodes and shows one frame; false at the end
  bool Rewind();
  void QueueSound();  // hands the samples decoded so far to the sound stream
  // The decoder gave no frame: `last` is the end (false) or a failure.
  void EndOfData(const engine::Result<bool>& last);
  void ReachEnd();
  void Fail(const std::string& what);

  std::shared_ptr<VideoClip> clip_;
  ClipDecoder decoder_;
  std::shared_ptr<render::Texture2D> texture_;
  std::vector<uint8_t> pixels_;
  std::unique_ptr<audio::AudioStream> sound_;
  std::vector<float> samples_;
  std::vector<float> volumes_;
  int64_t frame_ = -1;
  int64_t decoded_ = 0;  // frames taken from the decoder since it was opened or rewound
  double clock_ = 0;     // playback seconds since frame 0
  bool playing_ = false;
  bool startPending_ = false;
  bool atEnd_ = false;
  bool failed_ = false;  // this clip failed; Play does nothing until a new clip
};

}  // namespace video
