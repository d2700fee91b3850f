/*
 * Opens an OpenAL device when one is first asked for, caches one AL buffer per live clip, and
 * drives the mixing itself when there is no real output. device() leads to a single open attempt
 * that tries the default output and then the loopback device. BufferFor goes through it, so
 * loading a clip also leaves the right AL context current for the caller. Devices and buffers are
 * shared pointers, and each buffer holds its device, which fixes the teardown order whoever lets
 * go last. On a loopback device, FrameUpdate turns elapsed time into whole sample frames and
 * RenderLoopback passes the mix to the subscribers.
 */
#include "platform/audio/AudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/assets/AudioClip.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/FrameServices.h"
#include "platform/engine/Result.h"
#include "platform/engine/Time.h"

namespace audio {

namespace detail {

// The order matters: a context should not be current when it is destroyed, and a device does not
// close while it still has a context. If another context is current by now, it is left in place.
Device::~Device() {
  if (alcGetCurrentContext() == static_cast<ALCcontext*>(context)) alcMakeContextCurrent(nullptr);
  if (context) alcDestroyContext(static_cast<ALCcontext*>(context));
  if (device) alcCloseDevice(static_cast<ALCdevice*>(device));
}

void Device::MakeCurrent() const {
  auto* mine = static_cast<ALCcontext*>(context);
  if (alcGetCurrentContext() != mine) alcMakeContextCurrent(mine);
}

// The device member is released only after this body has run, so the AL context still exists for
// the delete even when this buffer is the device's last owner.
Buffer::~Buffer() {
  if (!device || id == 0) return;
  device->MakeCurrent();
  alDeleteBuffers(1, &id);
}

}  // namespace detail

namespace {

// A loopback render never takes more than this at once (a long stall is not made up for).
constexpr double kMaxRenderSeconds = 0.5;

bool LoopbackRequested() {
  const char* v = std::getenv("KORVO_AUDIO_DEVICE");
  return v && std::string_view(v) == "loopback";
}

// The sound libraries under OpenAL print their own probing errors on a machine without a sound
// card; the fallback's one line says what happened, so stderr is closed while the device opens.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a saved descriptor stderr could not be restored, so it is then left as it is. The
    // redirection is process-wide: whatever other threads write to stderr in the meantime is lost
    // too.
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

std::shared_ptr<detail::Device> OpenDefault() {
  // Lives until the function returns, so creating the context is silenced as well as opening the
  // device.
  QuietStderr quiet;
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return nullptr;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    return nullptr;
  }
  auto d = std::make_shared<detail::Device>();
  d->device = device;
  d->context = context;
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  d->rate = rate;
  d->channels = 2;
  return d;
}

engine::Result<std::shared_ptr<detail::Device>> OpenLoopback(int rate, int channels) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    return engine::Fail("the loopback extension is missing");
  }
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !supported || !render) {
    return engine::Fail("the loopback functions are missing");
  }
  ALCdevice* device = open(nullptr);
  if (!device) {
    return engine::Fail("the loopback device does not open");
  }
  ALCint layout = channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
  // Asked before the context is created, so that an unsupported rate or layout gives an error
  // naming the rate, and the caller gets a failure with the device closed again.
  if (!supported(device, rate, layout, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    return engine::Fail("the loopback device refuses " + std::to_string(rate) + " Hz float output");
  }
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          layout,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,
                          rate,
                          0};
  ALCcontext* context = alcCreateContext(device, attrs);
  if (!context) {
    alcCloseDevice(device);
    return engine::Fail("no context on the loopback device");
  }
  auto d = std::make_shared<detail::Device>();
  d->device = device;
  d->context = context;
  d->loopback = true;
  d->rate = rate;
  // Follows the layout chosen above: a request for 6 channels opens as stereo and is recorded as
  // 2. RenderLoopback sizes its buffer by this number, so the two must agree.
  d->channels = channels == 1 ? 1 : 2;
  // Stored under a generic function type, which keeps AL types out of the header. It must be cast
  // back to exactly this type before it is called.
  d->render = reinterpret_cast<void (*)()>(render);
  return d;
}

}  // namespace

AudioSystem& AudioSystem::Current() {
  engine::Owned<AudioSystem>& slot = engine::Context::Current().audioSlot();
  if (!slot) slot = engine::MakeOwned(new AudioSystem());
  return *slot;
}

AudioSystem* AudioSystem::CurrentIfCreated() {
  engine::Context* context = engine::Context::CurrentIfAny();
  return context ? context->audioSlot().get() : nullptr;
}

AudioSystem& AudioSystem::Create(AudioOptions options) {
  engine::Owned<AudioSystem>& slot = engine::Context::Current().audioSlot();
  if (slot) {
    engine::Console::Error("audio: the audio system exists already; its options stay");
  } else {
    slot = engine::MakeOwned(new AudioSystem(options));
  }
  return *slot;
}

AudioSystem::AudioSystem(AudioOptions options) : options_(options) {
  if (options_.loopbackRate <= 0) options_.loopbackRate = 48000;
  // Comes after the caller's options are copied, so the environment wins over them; without the
  // variable the option stands.
  if (LoopbackRequested()) options_.output = AudioOptions::Output::Loopback;
  if (options_.hookFrameLoop)
    frameService_ = engine::FrameServices::Add("audio", [this] { FrameUpdate(); });
}

AudioSystem::~AudioSystem() {
  // Buffers still held by live voices keep the device open until they go.
  buffers_.clear();
  if (device_) {
    device_->MakeCurrent();
    device_.reset();
  }
}

const std::shared_ptr<detail::Device>& AudioSystem::device() {
  if (!openTried_) OpenDevice();
  // Done on every call, not just at opening, because another context may have become current
  // since. Callers can issue AL calls straight after device().
  if (device_) device_->MakeCurrent();
  return device_;
}

void AudioSystem::OpenDevice() {
  // Set before the attempt, so a failure is final for this system: later sounds get null at once
  // instead of probing and logging again.
  openTried_ = true;
  if (options_.output == AudioOptions::Output::Default) device_ = OpenDefault();
  if (!device_) {
    auto loopback = OpenLoopback(options_.loopbackRate, options_.loopbackChannels);
    if (!loopback) {
      engine::Console::Error("audio: no output device (" + loopback.error() +
                             "); sounds play nowhere");
      return;
    }
    device_ = std::move(loopback).value();
    if (options_.output == AudioOptions::Output::Default)
      engine::Console::Log("audio: no playback device opened; mixing into the loopback device at " +
                           std::to_string(device_->rate) + " Hz and discarding the output");
  }
  device_->MakeCurrent();
  // Brings in a volume that was set before the device opened, when SetListenerVolume could only
  // store it.
  alListenerf(AL_GAIN, listenerVolume_);
  device_->floatBuffers = alIsExtensionPresent("AL_EXT_FLOAT32");
}

void AudioSystem::SetListenerVolume(float volume) {
  // NaN is mapped to silence first, because clamp would let it through: its comparisons with NaN
  // are all false.
  listenerVolume_ = std::clamp(std::isnan(volume) ? 0.0f : volume, 0.0f, 1.0f);
  if (!device_) return;
  device_->MakeCurrent();
  alListenerf(AL_GAIN, listenerVolume_);
}

std::shared_ptr<detail::Buffer> AudioSystem::BufferFor(
    const std::shared_ptr<assets::AudioClip>& clip) {
  if (!clip) return nullptr;
  if (auto it = buffers_.find(clip.get()); it != buffers_.end()) {
    // The map is keyed by address, which a new clip can reuse, so a hit counts only if the weak
    // pointer still leads to this very clip.
    if (it->second.clip.lock() == clip) return it->second.buffer;
    buffers_.erase(it);  // another clip at the address of one that is gone
  }
  if (clip->samples() == 0 || clip->frequency() <= 0) return nullptr;
  if (clip->channels() != 1 && clip->channels() != 2) {
    engine::Console::Error("audio: clip \"" + clip->name() + "\" has " +
                           std::to_string(clip->channels()) + " channels; only 1 or 2 play");
    return nullptr;
  }
  // Asked for only after the clip's own checks, so a clip that cannot play does not open the
  // device.
  const std::shared_ptr<detail::Device>& dev = device();
  if (!dev) return nullptr;
  // Entries of clips that are gone are dropped here, when the map grows.
  std::erase_if(buffers_, [](const auto& e) { return e.second.clip.expired(); });

  auto buffer = std::make_shared<detail::Buffer>();
  buffer->device = dev;
  buffer->length = clip->length();
  alGenBuffers(1, &buffer->id);
  const std::vector<float>& data = clip->data();
  bool mono = clip->channels() == 1;
  if (dev->floatBuffers) {
    alBufferData(buffer->id, mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, data.data(),
                 static_cast<ALsizei>(data.size() * sizeof(float)), clip->frequency());
  } else {
    // Without float support the samples become 16-bit: 1.0 gives 32767, 0.5 gives 16383.5 and
    // rounds to 16384, and -2.0 is clamped to -1.0 and gives -32767. Without the clamp, louder
    // samples would not fit the type.
    std::vector<int16_t> pcm(data.size());
    for (size_t i = 0; i < data.size(); ++i)
      pcm[i] = static_cast<int16_t>(std::lround(std::clamp(data[i], -1.0f, 1.0f) * 32767.0f));
    alBufferData(buffer->id, mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->frequency());
  }
  if (ALenum err = alGetError(); err != AL_NO_ERROR) {
    engine::Console::Error("audio: clip \"" + clip->name() +
                           "\" does not load into OpenAL (error " + std::to_string(err) + ")");
    // Dropping the only reference deletes the AL buffer. Nothing was cached, so the next request
    // for this clip tries again.
    return nullptr;
  }
  // The entry owns the buffer but only watches the clip, so caching does not keep a clip alive.
  buffers_[clip.get()] = CachedBuffer{clip, buffer};
  return buffer;
}

void AudioSystem::RenderLoopback(int frames) {
  if (!device_ || !device_->loopback || frames <= 0) return;
  device_->MakeCurrent();
  // Samples are interleaved: 800 stereo frames need 1600 floats. The next render reuses this
  // storage, so a subscriber that wants the samples later has to copy them.
  mixBuffer_.resize(static_cast<size_t>(frames) * static_cast<size_t>(device_->channels));
  reinterpret_cast<LPALCRENDERSAMPLESSOFT>(device_->render)(
      static_cast<ALCdevice*>(device_->device), mixBuffer_.data(), frames);
  mixed_.Invoke(std::span<const float>(mixBuffer_), device_->channels);
}

engine::Subscription AudioSystem::OnMixed(MixedHandler handler) {
  return mixed_.Subscribe(std::move(handler));
}

void AudioSystem::FrameUpdate() {
  if (!device_ || !device_->loopback) return;
  pendingFrames_ += static_cast<double>(engine::Time::unscaledDeltaTime()) * device_->rate;
  // At 48000 Hz the backlog is cut to 24000 frames, so a two-second stall, worth 96000, does not
  // cause one huge render.
  pendingFrames_ = std::min(pendingFrames_, kMaxRenderSeconds * device_->rate);
  int frames = static_cast<int>(pendingFrames_);
  // Carrying the fraction keeps the output from falling behind the clock: at 44100 Hz and 120
  // updates a second each step is worth 367.5 frames, rendered as 367 and then 368.
  pendingFrames_ -= frames;
  RenderLoopback(frames);
}

}  // namespace audio
