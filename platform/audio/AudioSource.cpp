/*
 * Plays a clip and overlapping one-shots through AL sources, here called voices, which are created
 * only when a sound first needs one. Play and PlayOneShot fetch the buffer from AudioSystem, pick
 * a voice, bind the buffer, apply placement, pitch and gain, then start it. Settings live on the
 * component; setters store them and, except for the clip, push them to existing voices. AL calls
 * act on the current context, so a voice's device is made current before its source is touched.
 */
#include "platform/audio/AudioSource.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"

namespace audio {

namespace detail {

// One AL source. It keeps its device and the buffer it plays alive.
struct Voice {
  // Declared before buffer, so it is destroyed after it and the device outlives the voice's hold
  // on the buffer.
  std::shared_ptr<Device> device;
  ALuint id = 0;
  std::shared_ptr<Buffer> buffer;
  float scale = 1;  // a one-shot's own volume factor

  explicit Voice(std::shared_ptr<Device> d) : device(std::move(d)) {
    device->MakeCurrent();
    alGenSources(1, &id);
  }
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;
  ~Voice() {
    device->MakeCurrent();
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(1, &id);
  }

  ALint State() const {
    device->MakeCurrent();
    ALint state = AL_INITIAL;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    return state;
  }
  // AL refuses to change the buffer of a playing or paused source, so the source is stopped first.
  // Detaching comes before the assignment, which may drop the last reference to the old buffer.
  // Needs a non-null buffer, and leaves the device current for the caller.
  void Bind(std::shared_ptr<Buffer> b) {
    device->MakeCurrent();
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    buffer = std::move(b);
    alSourcei(id, AL_BUFFER, static_cast<ALint>(buffer->id));
  }
};

}  // namespace detail

namespace {

// AL cannot stand still; a held sound creeps at this pitch, silent, until the pitch rises.
constexpr float kHoldPitch = 1e-6f;
constexpr float kMaxPitch = 3.0f;

// The engine's axes (+z forward, left-handed) in OpenAL's (-z forward, right-handed).
void ToAl(engine::Vector3 v, ALfloat out[3]) {
  // Negating z alone switches handedness: (1, 2, 3) becomes (1, 2, -3).
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

// std::clamp would pass NaN through, since its comparisons all fail, so NaN is turned into 0 here.
float Clamp01(float v) {
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

AudioSource::AudioSource() = default;

AudioSource::AudioSource(const AudioSource& o)
    : engine::Component(o),
      playOnAwake(o.playOnAwake),
      clip_(o.clip_),
      loop_(o.loop_),
      volume_(o.volume_),
      pitch_(o.pitch_),
      spatial_(o.spatial_) {}

AudioSource::~AudioSource() {
  ReleaseVoices();
}

void AudioSource::SetClip(std::shared_ptr<assets::AudioClip> clip) {
  clip_ = std::move(clip);
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  if (!main_) return;
  main_->device->MakeCurrent();
  alSourcei(main_->id, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
}

void AudioSource::SetVolume(float volume) {
  volume_ = Clamp01(volume);
  if (main_) ApplyGain(*main_);
  for (auto& v : shots_) ApplyGain(*v);
}

void AudioSource::SetPitch(float pitch) {
  pitch_ = std::isnan(pitch) ? 0.0f : std::clamp(pitch, 0.0f, kMaxPitch);
  if (main_) {
    // Gain depends on pitch too: moving to or from 0 has to mute or unmute the voice.
    ApplyPitch(*main_);
    ApplyGain(*main_);
  }
  for (auto& v : shots_) {
    ApplyPitch(*v);
    ApplyGain(*v);
  }
}

void AudioSource::SetSpatial(bool spatial) {
  spatial_ = spatial;
  if (main_) ApplyPlacement(*main_);
  for (auto& v : shots_) ApplyPlacement(*v);
}

void AudioSource::ApplyPlacement(detail::Voice& voice) const {
  voice.device->MakeCurrent();
  if (!spatial_) {
    // Heard as if at the listener, whatever the distance model.
    alSourcei(voice.id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(voice.id, AL_POSITION, 0, 0, 0);
    alSourcef(voice.id, AL_ROLLOFF_FACTOR, 0);
    return;
  }
  ALfloat at[3];
  ToAl(GetTransform().position(), at);
  alSourcei(voice.id, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcefv(voice.id, AL_POSITION, at);
  alSourcef(voice.id, AL_REFERENCE_DISTANCE, 1);
  alSourcef(voice.id, AL_ROLLOFF_FACTOR, 1);
}

void AudioSource::ApplyGain(detail::Voice& voice) const {
  voice.device->MakeCurrent();
  // Clamped again because the registered field points at volume_ itself, bypassing SetVolume.
  // Volume 0.5 with scale 0.5 gives 0.25; pitch 0 gives 0, which hides the creeping sound.
  float gain = pitch_ > 0 ? Clamp01(volume_) * voice.scale : 0.0f;
  alSourcef(voice.id, AL_GAIN, gain);
}

void AudioSource::ApplyPitch(detail::Voice& voice) const {
  voice.device->MakeCurrent();
  alSourcef(voice.id, AL_PITCH, pitch_ > 0 ? std::min(pitch_, kMaxPitch) : kHoldPitch);
}

detail::Voice* AudioSource::MainVoice() {
  if (!main_) {
    const auto& device = AudioSystem::Current().device();
    if (!device) return nullptr;
    main_ = std::make_unique<detail::Voice>(device);
  }
  return main_.get();
}

// Prefers a finished voice, then a new one, then the oldest; null when a new one is needed and
// there is no device. The chosen voice moves to the back: with [a, b, c] and b stopped, the order
// becomes [a, c, b]. A paused voice counts as busy.
detail::Voice* AudioSource::OneShotVoice() {
  for (size_t i = 0; i < shots_.size(); ++i) {
    ALint state = shots_[i]->State();
    if (state == AL_STOPPED || state == AL_INITIAL) {
      // Most recently started goes last, so the oldest is at the front.
      std::rotate(shots_.begin() + static_cast<std::ptrdiff_t>(i),
                  shots_.begin() + static_cast<std::ptrdiff_t>(i) + 1, shots_.end());
      return shots_.back().get();
    }
  }
  if (shots_.size() < kMaxOneShots) {
    const auto& device = AudioSystem::Current().device();
    if (!device) return nullptr;
    shots_.push_back(std::make_unique<detail::Voice>(device));
    return shots_.back().get();
  }
  // All kMaxOneShots voices are playing or paused, so the front one is taken over; the caller's
  // Bind cuts its sound off.
  std::rotate(shots_.begin(), shots_.begin() + 1, shots_.end());
  return shots_.back().get();
}

void AudioSource::Play() {
  if (!clip_) return;
  auto buffer = AudioSystem::Current().BufferFor(clip_);
  if (!buffer) return;
  detail::Voice* voice = MainVoice();
  if (!voice) return;
  // Bind stops whatever the voice was playing, so a running or paused clip starts over. The
  // settings go in before alSourcePlay so that nothing is heard with old ones.
  voice->Bind(std::move(buffer));
  alSourcei(voice->id, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
  ApplyPlacement(*voice);
  ApplyPitch(*voice);
  ApplyGain(*voice);
  alSourcePlay(voice->id);
}

void AudioSource::PlayOneShot(std::shared_ptr<assets::AudioClip> clip, float volumeScale) {
  if (!clip) return;
  auto buffer = AudioSystem::Current().BufferFor(clip);
  if (!buffer) return;
  detail::Voice* voice = OneShotVoice();
  if (!voice) return;
  voice->Bind(std::move(buffer));
  // Set before ApplyGain, which reads it; a reused voice still holds the scale of its previous
  // sound. There is no upper limit here.
  voice->scale = std::isnan(volumeScale) ? 0.0f : std::max(0.0f, volumeScale);
  alSourcei(voice->id, AL_LOOPING, AL_FALSE);
  ApplyPlacement(*voice);
  ApplyPitch(*voice);
  ApplyGain(*voice);
  alSourcePlay(voice->id);
}

void AudioSource::Pause() {
  auto pause = [](detail::Voice& v) {
    if (v.State() == AL_PLAYING) alSourcePause(v.id);
  };
  if (main_) pause(*main_);
  for (auto& v : shots_) pause(*v);
}

void AudioSource::UnPause() {
  auto resume = [](detail::Voice& v) {
    // The state check matters: alSourcePlay would rewind a playing voice and restart a finished
    // one.
    if (v.State() == AL_PAUSED) alSourcePlay(v.id);
  };
  if (main_) resume(*main_);
  for (auto& v : shots_) resume(*v);
}

void AudioSource::Stop() {
  auto stop = [](detail::Voice& v) {
    v.device->MakeCurrent();
    alSourceStop(v.id);
  };
  if (main_) stop(*main_);
  for (auto& v : shots_) stop(*v);
}

// A sound held at pitch 0 still counts, because its AL source keeps running.
bool AudioSource::isPlaying() const {
  if (main_ && main_->State() == AL_PLAYING) return true;
  return std::any_of(shots_.begin(), shots_.end(),
                     [](const auto& v) { return v->State() == AL_PLAYING; });
}

float AudioSource::time() const {
  if (!main_) return 0;
  ALint state = main_->State();
  if (state != AL_PLAYING && state != AL_PAUSED) return 0;
  ALfloat seconds = 0;
  alGetSourcef(main_->id, AL_SEC_OFFSET, &seconds);
  return seconds;
}

void AudioSource::OnFirstEnable() {
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroyed() {
  ReleaseVoices();
}

void AudioSource::OnLateFrame() {
  if (!spatial_) return;
  if (main_) ApplyPlacement(*main_);
  for (auto& v : shots_) ApplyPlacement(*v);
}

void AudioSource::ReleaseVoices() {
  main_.reset();
  shots_.clear();
}

void AudioSource::RegisterTypes() {
  // One check covers both types, as they are registered together.
  if (engine::TypeRegistry::Find("AudioSource")) return;
  engine::TypeRegistry::Register<AudioSource>("AudioSource")
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("loop", &AudioSource::loop_)
      .Field("volume", &AudioSource::volume_)
      .Field("pitch", &AudioSource::pitch_)
      .Field("spatial", &AudioSource::spatial_);
  engine::TypeRegistry::Register<AudioListener>("AudioListener");
}

float AudioListener::volume() {
  return AudioSystem::Current().listenerVolume();
}

void AudioListener::SetVolume(float volume) {
  AudioSystem::Current().SetListenerVolume(volume);
}

void AudioListener::OnLateFrame() {
  // A listener by itself must not create the audio system or open the device, so both are only
  // looked up.
  AudioSystem* system = AudioSystem::CurrentIfCreated();
  if (!system || !system->deviceOpen()) return;
  system->device();  // current
  const engine::Transform& t = GetTransform();
  ALfloat position[3];
  ToAl(t.position(), position);
  // AL wants forward, then up, in one array. An unrotated object gives (0, 0, -1) and (0, 1, 0),
  // AL's own default.
  ALfloat orientation[6];
  ToAl(t.forward(), orientation);
  ToAl(t.up(), orientation + 3);
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace audio
