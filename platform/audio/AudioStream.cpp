/*
 * Plays samples pushed in pieces through one AL source, opened by the first Queue or Play that
 * can. Queue takes back the buffers AL has finished, fills a free or new one and appends it.
 * queued_ mirrors AL's queue in order, with frame counts, while free_ holds detached buffers for
 * reuse. wantPlaying_ remembers what the caller asked for, so a stream that ran dry restarts with
 * new samples but a paused one does not.
 */
#include "platform/audio/AudioStream.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/engine/Console.h"

namespace audio {

AudioStream::AudioStream(int channels, int rate) : channels_(channels), rate_(rate) {}

AudioStream::~AudioStream() {
  if (!device_) return;
  device_->MakeCurrent();
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  alDeleteSources(1, &source_);
  // Detached by now, the queued buffers can be deleted with the free ones; AL refuses to delete a
  // buffer still attached to a source.
  for (auto& [buffer, frames] : queued_) free_.push_back(buffer);
  if (!free_.empty()) alDeleteBuffers(static_cast<ALsizei>(free_.size()), free_.data());
}

bool AudioStream::EnsureSource() {
  if (device_) {
    device_->MakeCurrent();
    return true;
  }
  if ((channels_ != 1 && channels_ != 2) || rate_ <= 0) {
    engine::Console::Error("audio: a stream of " + std::to_string(channels_) + " channels at " +
                           std::to_string(rate_) + " Hz cannot play");
    return false;
  }
  const auto& device = AudioSystem::Current().device();
  if (!device) return false;
  device_ = device;
  alGenSources(1, &source_);
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source_, AL_POSITION, 0, 0, 0);
  alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
  alSourcef(source_, AL_GAIN, volume_);
  return true;
}

void AudioStream::Reclaim() {
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed && !queued_.empty(); ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    // AL unqueues in queue order, so the buffer it returned is the first entry.
    queued_.erase(queued_.begin());
    free_.push_back(buffer);
  }
}

bool AudioStream::Queue(std::span<const float> samples) {
  if (!EnsureSource()) return false;
  // Must come before the restart below: a dry source has stopped, and playing it with its old
  // buffers still queued would repeat them.
  Reclaim();
  // A trailing partial frame is dropped: 5 stereo floats make 2 frames.
  size_t frames = samples.size() / static_cast<size_t>(channels_);
  if (frames == 0) return true;
  ALuint buffer = 0;
  if (!free_.empty()) {
    buffer = free_.back();
    free_.pop_back();
  } else {
    alGenBuffers(1, &buffer);
  }
  size_t count = frames * static_cast<size_t>(channels_);
  if (device_->floatBuffers) {
    alBufferData(buffer, channels_ == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32,
                 samples.data(), static_cast<ALsizei>(count * sizeof(float)), rate_);
  } else {
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i)
      pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    alBufferData(buffer, channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(count * sizeof(int16_t)), rate_);
  }
  alSourceQueueBuffers(source_, 1, &buffer);
  queued_.emplace_back(buffer, static_cast<int64_t>(frames));
  // A stream that ran dry stopped; it goes on with what just came.
  ALint state = AL_INITIAL;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (wantPlaying_ && state != AL_PLAYING) alSourcePlay(source_);
  return alGetError() == AL_NO_ERROR;
}

void AudioStream::Play() {
  // Set first, so that if no source can be opened now, a later Queue that opens one also starts
  // it.
  wantPlaying_ = true;
  if (!EnsureSource()) return;
  alSourcePlay(source_);
}

void AudioStream::Pause() {
  wantPlaying_ = false;
  if (!device_) return;
  device_->MakeCurrent();
  alSourcePause(source_);
}

void AudioStream::Stop() {
  wantPlaying_ = false;
  if (!device_) return;
  device_->MakeCurrent();
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);  // unqueues every buffer
  for (auto& [buffer, frames] : queued_) free_.push_back(buffer);
  queued_.clear();
}

void AudioStream::SetVolume(float volume) {
  volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  if (!device_) return;
  device_->MakeCurrent();
  alSourcef(source_, AL_GAIN, volume_);
}

int64_t AudioStream::queuedFrames() {
  if (!device_) return 0;
  device_->MakeCurrent();
  Reclaim();
  int64_t total = 0;
  for (auto& [buffer, frames] : queued_) total += frames;
  // The offset counts from the start of AL's queue, the same buffers summed above: two of 1024
  // frames with 300 played leave 1748.
  ALint offset = 0;
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  return std::max<int64_t>(0, total - offset);
}

}  // namespace audio
