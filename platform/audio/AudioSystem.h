#pragma once
// The audio output of an engine context: one OpenAL Soft device and context, the AL buffers of
// the clips being played, and the listener's volume.
//
// Ownership: the engine context holds one, created on first use of AudioSystem::Current()
// (creating it opens nothing). The device opens when the first sound starts, so a context that
// never plays sound never touches OpenAL. Sources (AudioSource) share the device with the
// system, so the device closes only after the last voice and buffer are gone.
//
// Output: the default playback device. When it does not open (no sound card), one line is
// logged and the system renders into OpenAL Soft's loopback device instead, mixing
// dt x rate sample frames every frame (frame service step) and discarding them. With
// KORVO_AUDIO_DEVICE=loopback in the environment, or the Loopback option, the loopback device
// is used from the start (headless runs and tests). Subscribers of OnMixed see what each
// loopback render mixed.
//
// Everything runs on the main thread; OpenAL's mixer thread of a real device is its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Event.h"

namespace assets {
class AudioClip;
}

namespace audio {

struct AudioOptions {
  enum class Output { Default, Loopback };
  Output output = Output::Default;
  int loopbackRate = 48000;   // sample frames per second
  int loopbackChannels = 2;   // 1 (mono) or 2 (stereo)
  bool hookFrameLoop = true;  // render the loopback device at every Engine::Step
};

namespace detail {

// One open device with its context. Every AL call goes through a device that is current first,
// since the AL context is process-wide and several engine contexts may exist one after another.
struct Device {
  void* device = nullptr;      // ALCdevice*
  void* context = nullptr;     // ALCcontext*
  void (*render)() = nullptr;  // alcRenderSamplesSOFT of a loopback device
  bool loopback = false;
  bool floatBuffers = false;  // AL_EXT_FLOAT32
  int rate = 0;
  int channels = 0;

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();
  void MakeCurrent() const;
};

// One AL buffer holding a clip's samples.
struct Buffer {
  std::shared_ptr<Device> device;
  unsigned int id = 0;
  float length = 0;  // seconds
  ~Buffer();
};

}  // namespace detail

class AudioSystem {
 public:
  using MixedHandler = std::function<void(std::span<const float> samples, int channels)>;

  // The current context's audio system, created on first use (without opening a device).
  static AudioSystem& Current();
  // The current context's audio system if it was created, else null.
  static AudioSystem* CurrentIfCreated();
  // Creates the current context's audio system with `options`. When it exists already the
  // options are not applied (an error line says so) and the existing one is returned.
  static AudioSystem& Create(AudioOptions options);

  explicit AudioSystem(AudioOptions options = {});
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The open device, opening it on first use; null when no device could be opened at all
  // (then sounds play nowhere; logged once).
  const std::shared_ptr<detail::Device>& device();
  bool deviceOpen() const { return device_ != nullptr; }
  bool usingLoopback() const { return device_ && device_->loopback; }
  int outputRate() const { return device_ ? device_->rate : 0; }
  int outputChannels() const { return device_ ? device_->channels : 0; }

  // The AL buffer of `clip` (made on first use, shared while the clip lives); null for a clip
  // that cannot be played (no samples, more than two channels) or without a device.
  std::shared_ptr<detail::Buffer> BufferFor(const std::shared_ptr<assets::AudioClip>& clip);

  // Master gain of everything heard, 0 to 1 (values outside are clamped).
  float listenerVolume() const { return listenerVolume_; }
  void SetListenerVolume(float volume);

  // Loopback only: mixes `frames` sample frames now and hands them to the OnMixed subscribers.
  // Does nothing on a real device.
  void RenderLoopback(int frames);
  [[nodiscard]] engine::Subscription OnMixed(MixedHandler handler);

 private:
  void OpenDevice();
  void FrameUpdate();

  struct CachedBuffer {
    std::weak_ptr<assets::AudioClip> clip;
    std::shared_ptr<detail::Buffer> buffer;
  };

  AudioOptions options_;
  std::shared_ptr<detail::Device> device_;
  bool openTried_ = false;
  float listenerVolume_ = 1;
  double pendingFrames_ = 0;  // fractional frames carried to the next loopback render
  std::vector<float> mixBuffer_;
  std::unordered_map<const assets::AudioClip*, CachedBuffer> buffers_;
  engine::Event<std::span<const float>, int> mixed_;
  engine::Subscription frameService_;
};

}  // namespace audio
