// Its own program: OpenAL reads its driver setting once per process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "tests/platform/audio/AudioFixture.h"

namespace {

TEST(AudioFallbackTest, WithoutAPlaybackDeviceTheLoopbackDeviceMixesEachFrame) {
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  setenv("ALSOFT_DRIVERS", "no-such-driver", 1);  // the default device cannot open
  unsetenv("KORVO_AUDIO_DEVICE");
  korvo::test::ScopedContext context;
  engine::ConsoleCapture console;
  size_t mixed = 0;
  int channels = 0;
  // Subscribed before the first sound and the first step, so the total covers each mixed frame.
  // Samples are counted as single floats, both channels included.
  auto sub = audio::AudioSystem::Current().OnMixed([&](std::span<const float> s, int c) {
    mixed += s.size();
    channels = c;
  });

  auto& src = engine::SceneObject::Create("speaker").AddComponent<audio::AudioSource>();
  src.SetClip(korvo::test::LevelClip(0.2f, 1.0f));
  src.Play();
  EXPECT_TRUE(src.isPlaying());
  EXPECT_TRUE(audio::AudioSystem::Current().usingLoopback());
  for (int i = 0; i < 10; ++i) engine::Engine::Step(0.025f);
  // Another sound after the fallback must not report it again: the console is read after this call
  // and still holds one line.
  src.PlayOneShot(korvo::test::LevelClip(0.2f, 1.0f));

  EXPECT_EQ(channels, 2);
  // A step of 0.025 s at 48000 Hz mixes 1200 frames, so ten steps in stereo give 24000 floats.
  EXPECT_EQ(mixed, 10u * 1200u * 2u);  // dt x rate frames per frame, stereo
  std::vector<std::string> lines = console.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("loopback"), std::string::npos) << lines[0];
}

}  // namespace
