// Its own program: OpenAL reads its configuration once per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <thread>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "tests/platform/audio/AudioFixture.h"
#include "tests/support/TempDir.h"

namespace {

using korvo::test::Mix;

// Through OpenAL's wave-file driver: the default device is a file, written in real time.
TEST(AudioWaveFileTest, APlayedToneEndsUpInTheWrittenFile) {
  testsupport::TempDir dir("korvo-audio");
  std::filesystem::path out = dir / "out.wav";
  testsupport::WriteFile(dir / "alsoft.conf",
                         "[general]\ndrivers = wave\nfrequency = 48000\n"
                         "channels = mono\nsample-type = int16\n[wave]\nfile = " +
                             out.string() + "\n");
  setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  unsetenv("KORVO_AUDIO_DEVICE");
  {
    korvo::test::ScopedContext context;
    auto& src = engine::SceneObject::Create("speaker").AddComponent<audio::AudioSource>();
    src.SetClip(korvo::test::SineClip(440, 0.5f, 0.4f));
    src.Play();
    ASSERT_TRUE(audio::AudioSystem::Current().deviceOpen());
    EXPECT_FALSE(audio::AudioSystem::Current().usingLoopback());
    // The writer mixes in real time: wait until it has mixed the whole tone (the source ends
    // then), bounded for a starved machine.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (src.isPlaying() && std::chrono::steady_clock::now() < deadline) {
      engine::Engine::Step(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(src.isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }  // the device closes and the file is finished

  std::string bytes = testsupport::ReadFile(out);
  auto clipResult = assets::AudioClip::DecodeWav(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(clipResult) << clipResult.error();
  auto clip = std::move(clipResult).value();
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->frequency(), 48000);
  // Find the tone: the loudest 0.2 s holds 440 Hz at the clip's level.
  const std::vector<float>& s = clip->data();
  size_t loudest = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > std::abs(s[loudest])) loudest = i;
  Mix mix{s};
  double at = static_cast<double>(loudest) / 48000;
  std::vector<float> w = mix.Window(std::max(0.0, at - 0.1), at + 0.1);
  EXPECT_NEAR(Mix::Peak(w), 0.5f, 0.02f);
  // The file is written by the driver's own thread in real time; on a loaded machine it may hold
  // a glitch where that thread fell behind, so the tone is found by its spectrum.
  EXPECT_NEAR(Mix::Dominant(w, 200, 2000), 440, 4);
}

}  // namespace
