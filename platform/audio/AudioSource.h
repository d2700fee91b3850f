#pragma once
// Audio components of scene objects.
//
// AudioSource plays a clip (Play, looping or once) and any number of overlapping one-shots
// (PlayOneShot, each at the source's volume times its own scale) through a small pool of AL
// sources. Settings (clip, loop, volume, pitch) are kept on the component and applied to its
// AL sources; nothing opens the audio device until a sound starts. A paused source is not
// playing; Stop ends the clip and every one-shot. Pitch 0 holds the sound silently where it is
// (it goes on when the pitch rises again). A source is heard as if at the listener unless it
// is spatial: then it sounds from its object's place (panned, and fainter with distance beyond
// one unit: gain 1 / distance), updated every frame.
//
// AudioListener is the component that hears: spatial sources are placed relative to its
// object's position and facing (+z forward, +y up), at the origin facing +z without one. Its
// static volume is the master gain of the context's audio.

#include <memory>
#include <vector>

#include "platform/engine/Component.h"

namespace assets {
class AudioClip;
}

namespace audio {

namespace detail {
struct Voice;
}

class AudioSource : public engine::Component {
 public:
  // AL sources per engine source for one-shots; a further one-shot replaces the oldest.
  static constexpr size_t kMaxOneShots = 8;

  AudioSource();
  // A copy (instantiating a copied object) has the settings and plays nothing.
  AudioSource(const AudioSource& o);
  ~AudioSource() override;

  // Start playing the clip when the component is first enabled.
  bool playOnAwake = true;

  const std::shared_ptr<assets::AudioClip>& clip() const { return clip_; }
  // Takes effect at the next Play; the playing clip goes on.
  void SetClip(std::shared_ptr<assets::AudioClip> clip);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  float volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0..1
  float pitch() const { return pitch_; }
  void SetPitch(float pitch);  // 0 to 3; negative values are taken as 0
  bool spatial() const { return spatial_; }
  void SetSpatial(bool spatial);

  // Plays the clip from its start (stopping it first if it plays); nothing without a clip.
  void Play();
  void Pause();    // pauses the clip and the one-shots
  void UnPause();  // resumes what Pause paused
  void Stop();     // stops the clip and the one-shots
  // The clip or a one-shot is playing (a paused one is not).
  bool isPlaying() const;
  // Plays `clip` once, overlapping whatever plays, at volume() x volumeScale.
  void PlayOneShot(std::shared_ptr<assets::AudioClip> clip, float volumeScale = 1.0f);
  // Position of the clip in seconds (0 when it is not playing or paused).
  float time() const;

  // Registers "AudioSource" and "AudioListener" with their authored fields; idempotent.
  static void RegisterTypes();

 protected:
  void OnFirstEnable() override;
  void OnDisable() override;
  void OnDestroyed() override;
  void OnLateFrame() override;

 private:
  detail::Voice* MainVoice();
  detail::Voice* OneShotVoice();
  void ApplyGain(detail::Voice& voice) const;
  void ApplyPitch(detail::Voice& voice) const;
  void ApplyPlacement(detail::Voice& voice) const;
  void ReleaseVoices();

  std::shared_ptr<assets::AudioClip> clip_;
  bool loop_ = false;
  float volume_ = 1;
  float pitch_ = 1;
  bool spatial_ = false;
  std::unique_ptr<detail::Voice> main_;
  std::vector<std::unique_ptr<detail::Voice>> shots_;  // least recently started first
};

class AudioListener : public engine::Component {
 public:
  // Master gain, 0 to 1, of the current context's audio.
  static float volume();
  static void SetVolume(float volume);

 protected:
  void OnLateFrame() override;
};

}  // namespace audio
