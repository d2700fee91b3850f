#pragma once
// Sound that its producer makes as it goes (a video's sound track): blocks of interleaved float
// samples queued on one AL source play back to back. A stream that runs dry stays "playing" and
// goes on with the next block queued. Not a component: its owner (a player) holds it. The audio
// device opens at the first Play or Queue. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace audio {

namespace detail {
struct Device;
}

class AudioStream {
 public:
  // `channels` 1 or 2; `rate` sample frames per second.
  AudioStream(int channels, int rate);
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  int channels() const { return channels_; }
  int rate() const { return rate_; }

  // Appends samples (a whole number of frames; a partial last frame is dropped). False when
  // nothing could be queued (no device, bad format).
  bool Queue(std::span<const float> samples);
  void Play();
  void Pause();
  // Stops and drops everything queued.
  void Stop();
  // Play was called and neither Pause nor Stop since (also while the queue is dry).
  bool isPlaying() const { return wantPlaying_; }

  float volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0..1

  // Sample frames queued and not yet played.
  int64_t queuedFrames();

 private:
  bool EnsureSource();
  void Reclaim();  // takes back the buffers already played

  int channels_;
  int rate_;
  float volume_ = 1;
  bool wantPlaying_ = false;
  std::shared_ptr<detail::Device> device_;
  unsigned int source_ = 0;
  std::vector<unsigned int> free_;                    // played buffers, ready for reuse
  std::vector<std::pair<unsigned, int64_t>> queued_;  // buffer, frames; in play order
};

}  // namespace audio
