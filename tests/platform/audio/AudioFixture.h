#pragma once
// Audio for tests: a context whose audio system mixes into a mono loopback device at 48 kHz, a
// record of everything mixed, and clips made on the spot (sine tones, constant levels).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/Engine.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {

inline constexpr int kMixRate = 48000;

inline std::shared_ptr<assets::AudioClip> SineClip(float hz, float amplitude, float seconds,
                                                   int rate = kMixRate) {
  std::vector<float> data(static_cast<size_t>(seconds * static_cast<float>(rate)));
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = amplitude * static_cast<float>(
                              std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return std::make_shared<assets::AudioClip>(1, rate, std::move(data));
}

// A constant level: what comes out is the level times the gains, exactly.
inline std::shared_ptr<assets::AudioClip> LevelClip(float level, float seconds) {
  return std::make_shared<assets::AudioClip>(
      1, kMixRate, std::vector<float>(static_cast<size_t>(seconds * kMixRate), level));
}

struct Mix {
  std::vector<float> samples;
  int channels = 1;  // interleaved

  // Samples of [from, to) seconds of what was recorded (clipped to what exists).
  std::vector<float> Window(double from, double to) const {
    size_t c = static_cast<size_t>(channels);
    size_t a = std::min(samples.size(), static_cast<size_t>(from * kMixRate) * c);
    size_t b = std::min(samples.size(), static_cast<size_t>(to * kMixRate) * c);
    return {samples.begin() + static_cast<std::ptrdiff_t>(a),
            samples.begin() + static_cast<std::ptrdiff_t>(b)};
  }
  // One channel of an interleaved window.
  std::vector<float> Channel(const std::vector<float>& w, int channel) const {
    std::vector<float> out;
    for (size_t i = static_cast<size_t>(channel); i < w.size(); i += static_cast<size_t>(channels))
      out.push_back(w[i]);
    return out;
  }
  static float Peak(const std::vector<float>& w) {
    float p = 0;
    for (float v : w) p = std::max(p, std::abs(v));
    return p;
  }
  static float Mean(const std::vector<float>& w) {
    double sum = 0;
    for (float v : w) sum += v;
    return w.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(w.size()));
  }
  // Power of one frequency in a window (Goertzel), per sample squared.
  static double PowerAt(const std::vector<float>& w, double hz) {
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / kMixRate);
    double a = 0, b = 0;
    for (float v : w) {
      const double next = v + k * a - b;
      b = a;
      a = next;
    }
    const double n = static_cast<double>(w.size());
    return n == 0 ? 0 : (a * a + b * b - k * a * b) / (n * n);
  }
  // The strongest frequency of a window between `lo` and `hi` Hz, in `step` Hz steps. Unlike the
  // zero crossings, a click or a short glitch in the window does not move it.
  static double Dominant(const std::vector<float>& w, double lo, double hi, double step = 2) {
    double best = lo, bestPower = -1;
    for (double hz = lo; hz <= hi; hz += step) {
      const double p = PowerAt(w, hz);
      if (p > bestPower) {
        bestPower = p;
        best = hz;
      }
    }
    return best;
  }
  // Frequency from the rising zero crossings of a window.
  static double Frequency(const std::vector<float>& w) {
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i - 1] < 0 && w[i] >= 0) {
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
        ++count;
      }
    }
    if (count < 2) return 0;
    return (count - 1) / (static_cast<double>(last - first) / kMixRate);
  }
};

class AudioTest : public EngineTest {
 protected:
  explicit AudioTest(int channels = 1) {
    setenv("ALSOFT_LOGLEVEL", "0", 1);  // OpenAL's own log lines stay out of test output
    audio::AudioOptions options;
    options.output = audio::AudioOptions::Output::Loopback;
    options.loopbackRate = kMixRate;
    options.loopbackChannels = channels;
    mix_.channels = channels;
    audio::AudioSystem::Create(options);
    capture_ = audio::AudioSystem::Current().OnMixed([this](std::span<const float> s, int) {
      mix_.samples.insert(mix_.samples.end(), s.begin(), s.end());
    });
  }

  // Runs frames of `dt` for `seconds`; each frame mixes dt worth of samples.
  void Run(double seconds, float dt = 0.01f) {
    for (long i = std::lround(seconds / dt); i > 0; --i) engine::Engine::Step(dt);
  }
  double Recorded() const {
    return static_cast<double>(mix_.samples.size()) / mix_.channels / kMixRate;
  }

  Mix mix_;
  engine::Subscription capture_;
};

}  // namespace korvo::test
