#pragma once
// Audio clip decoded from a RIFF WAVE file (PCM 8/16/24/32-bit or 32-bit float): samples as
// floats in [-1, 1], interleaved by channel.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/AssetTypes.h"

namespace assets {

class AudioClip : public Asset {
 public:
  AudioClip(int32_t channels, int32_t frequency, std::vector<float> data)
      : channels_(channels), frequency_(frequency), data_(std::move(data)) {}

  static bool AcceptsKind(AssetKind k) { return k == AssetKind::AudioClip; }
  AssetKind Kind() const override { return AssetKind::AudioClip; }
  uint64_t ByteSize() const override { return data_.size() * sizeof(float); }

  std::string name() const { return Name(); }
  int32_t channels() const { return channels_; }
  int32_t frequency() const { return frequency_; }
  // Sample frames (samples per channel).
  int32_t samples() const {
    return channels_ > 0 ? static_cast<int32_t>(data_.size() / static_cast<size_t>(channels_)) : 0;
  }
  // Seconds.
  float length() const {
    return frequency_ > 0 ? static_cast<float>(samples()) / static_cast<float>(frequency_) : 0.0f;
  }
  const std::vector<float>& data() const { return data_; }

  static engine::Result<std::shared_ptr<AudioClip>> DecodeWav(std::span<const uint8_t> bytes);

 private:
  int32_t channels_;
  int32_t frequency_;
  std::vector<float> data_;
};

}  // namespace assets
