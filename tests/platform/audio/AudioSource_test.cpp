/*
 * Plays generated clips through audio sources and measures the samples that the loopback device
 * mixed. A typical test starts a sound, notes the recorded time, runs some frames and then checks
 * the mean, peak or frequency of a window of the recording. Windows usually open a little after a
 * change, which keeps the transition out of the measurement. Constant-level clips make the
 * expected mean a plain product of level and gains. Spatial sources are measured in stereo, one
 * channel at a time, and one test does without the audio fixture to see whether a device opens.
 */
#include "platform/audio/AudioSource.h"

#include <gtest/gtest.h>

#include "platform/engine/Console.h"
#include "platform/engine/SceneObject.h"
#include "tests/platform/audio/AudioFixture.h"

namespace {

using korvo::test::AudioTest;
using korvo::test::LevelClip;
using korvo::test::Mix;
using korvo::test::SineClip;

class AudioSourceTest : public AudioTest {
 protected:
  // Turns playOnAwake off before any frame has run, so the source sounds only when a test asks it
  // to.
  audio::AudioSource& NewSource() {
    auto& src = engine::SceneObject::Create("speaker").AddComponent<audio::AudioSource>();
    src.playOnAwake = false;
    return src;
  }
};

// Volume and pitch are the inputs, peak and hz the expected output for a 440 Hz sine of amplitude
// 0.5. For example, volume 0.25 at pitch 2 gives a peak of 0.125 at 880 Hz.
struct ToneCase {
  float volume;
  float pitch;
  float peak;
  double hz;
};

TEST_F(AudioSourceTest, MixesTheToneAtItsVolumeAndPitch) {
  const ToneCase cases[] = {
      {1.0f, 1.0f, 0.5f, 440},
      {0.5f, 1.0f, 0.25f, 440},
      {0.25f, 2.0f, 0.125f, 880},
      {1.0f, 0.5f, 0.5f, 220},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pitch " << c.pitch);
    auto& src = NewSource();
    // Two seconds are enough for each case: at pitch 2 the clip still lasts one second, longer
    // than the half second that is run.
    src.SetClip(SineClip(440, 0.5f, 2.0f));
    src.SetVolume(c.volume);
    src.SetPitch(c.pitch);
    // The recording keeps growing from case to case, so each window is placed relative to its own
    // start.
    double start = Recorded();
    src.Play();
    EXPECT_TRUE(src.isPlaying());
    Run(0.5);
    std::vector<float> w = mix_.Window(start + 0.1, start + 0.5);
    EXPECT_NEAR(Mix::Peak(w), c.peak, 0.01);
    EXPECT_NEAR(Mix::Frequency(w), c.hz, 2.0);
    src.Stop();
    Run(0.05);
  }
}

TEST_F(AudioSourceTest, PauseIsSilenceUnPauseResumesStopEnds) {
  auto& src = NewSource();
  src.SetClip(LevelClip(0.4f, 2.0f));
  src.Play();
  Run(0.2);
  EXPECT_NEAR(Mix::Mean(mix_.Window(0.1, 0.2)), 0.4f, 1e-3);

  src.Pause();
  EXPECT_FALSE(src.isPlaying());
  float at = src.time();
  double paused = Recorded();
  Run(0.3);
  EXPECT_EQ(Mix::Peak(mix_.Window(paused + 0.02, paused + 0.3)), 0.0f);
  // The position must not move while paused, although 0.3 s of frames went by.
  EXPECT_FLOAT_EQ(src.time(), at);

  src.UnPause();
  EXPECT_TRUE(src.isPlaying());
  double resumed = Recorded();
  Run(0.2);
  EXPECT_NEAR(Mix::Mean(mix_.Window(resumed + 0.05, resumed + 0.2)), 0.4f, 1e-3);

  src.Stop();
  EXPECT_FALSE(src.isPlaying());
  src.UnPause();  // nothing paused: stays stopped
  double stopped = Recorded();
  Run(0.2);
  EXPECT_FALSE(src.isPlaying());
  EXPECT_EQ(Mix::Peak(mix_.Window(stopped + 0.02, stopped + 0.2)), 0.0f);
}

TEST_F(AudioSourceTest, OneShotsOverlapAtTheirOwnScaleInABoundedPool) {
  auto& src = NewSource();
  src.SetVolume(0.5f);
  auto clip = LevelClip(0.1f, 1.0f);
  src.PlayOneShot(clip);
  src.PlayOneShot(clip, 0.5f);
  Run(0.2);
  // Scales 1 and 0.5 of a 0.1 level add up to 0.15, which the source volume of 0.5 brings to
  // 0.075. At volume 1 below, the same pair gives 0.15.
  EXPECT_NEAR(Mix::Mean(mix_.Window(0.1, 0.2)), 0.5f * 0.1f * 1.5f, 1e-3);
  // Volume changes reach the one-shots that play.
  src.SetVolume(1.0f);
  double louder = Recorded();
  Run(0.1);
  EXPECT_NEAR(Mix::Mean(mix_.Window(louder + 0.05, louder + 0.1)), 0.1f * 1.5f, 1e-3);

  src.Stop();
  Run(0.05);
  // More one-shots than the pool holds: the oldest give way, the sum stays bounded.
  for (size_t i = 0; i < audio::AudioSource::kMaxOneShots + 3; ++i) src.PlayOneShot(clip);
  double burst = Recorded();
  Run(0.2);
  EXPECT_NEAR(Mix::Mean(mix_.Window(burst + 0.1, burst + 0.2)),
              0.1f * static_cast<float>(audio::AudioSource::kMaxOneShots), 1e-3);
  EXPECT_TRUE(src.isPlaying());
  // The one-second clips have already run for 0.2 s, so another second takes them past their end.
  Run(1.0);
  EXPECT_FALSE(src.isPlaying());  // one-shots end on their own
}

TEST_F(AudioSourceTest, LoopingClipGoesOnAndAnUnloopedOneEnds) {
  auto& looped = NewSource();
  looped.SetClip(LevelClip(0.2f, 0.1f));
  looped.SetLoop(true);
  looped.Play();
  Run(0.5);
  EXPECT_TRUE(looped.isPlaying());
  // The clip lasts 0.1 s, so this window holds only repeats, and gaps where the loop joins would
  // pull the mean below 0.2.
  EXPECT_NEAR(Mix::Mean(mix_.Window(0.3, 0.5)), 0.2f, 1e-3);
  looped.Stop();

  auto& once = NewSource();
  once.SetClip(LevelClip(0.2f, 0.1f));
  double start = Recorded();
  once.Play();
  Run(0.3);
  EXPECT_FALSE(once.isPlaying());
  // Opens 50 ms after the 0.1 s clip should have ended.
  EXPECT_EQ(Mix::Peak(mix_.Window(start + 0.15, start + 0.3)), 0.0f);
}

TEST_F(AudioSourceTest, PitchZeroHoldsSilentlyAndGoesOn) {
  auto& src = NewSource();
  src.SetClip(LevelClip(0.3f, 0.3f));
  src.Play();
  Run(0.1);
  src.SetPitch(0);
  double held = Recorded();
  Run(0.5);  // longer than what is left of the clip
  EXPECT_TRUE(src.isPlaying());
  EXPECT_LT(Mix::Peak(mix_.Window(held + 0.02, held + 0.5)), 1e-3f);
  src.SetPitch(1);
  double resumed = Recorded();
  Run(0.1);
  EXPECT_NEAR(Mix::Mean(mix_.Window(resumed + 0.03, resumed + 0.1)), 0.3f, 1e-3);
  // The 0.3 s clip played 0.1 s before the hold and 0.1 s after it, so about 0.1 s is left and
  // this run passes the end.
  Run(0.3);
  EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioSourceTest, PlaysOnAwakeAtTheListenerVolumeAndDisablingStops) {
  audio::AudioListener::SetVolume(0.5f);
  // Created without NewSource so that playOnAwake keeps its default; no Play call follows.
  auto& src = engine::SceneObject::Create("speaker").AddComponent<audio::AudioSource>();
  src.SetClip(LevelClip(0.4f, 2.0f));  // plays on awake, at the first frame
  Run(0.2);
  // The clip level 0.4 times the listener volume 0.5 gives 0.2.
  EXPECT_NEAR(Mix::Mean(mix_.Window(0.1, 0.2)), 0.2f, 1e-3);
  src.SetEnabled(false);
  EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioSourceTest, BadClipsPlayNothing) {
  engine::ConsoleCapture console;
  auto& src = NewSource();
  src.Play();  // no clip
  src.SetClip(std::make_shared<assets::AudioClip>(1, 48000, std::vector<float>{}));
  src.Play();
  src.PlayOneShot(nullptr);
  // The clip has data, 600 floats or 100 frames of six channels, so it is refused for its channel
  // count and not for being empty.
  src.SetClip(std::make_shared<assets::AudioClip>(6, 48000, std::vector<float>(600, 0.5f)));
  src.Play();
  EXPECT_FALSE(src.isPlaying());
  Run(0.1);
  EXPECT_EQ(Mix::Peak(mix_.samples), 0.0f);
  EXPECT_TRUE(console.Contains("has 6 channels; only 1 or 2 play"));
}

// Uses a bare context because the AudioTest constructor creates an audio system itself. Setting
// up, pausing and stopping a source must not open a device.
TEST(AudioSourceLazyTest, NoDeviceOpensUntilASoundPlays) {
  korvo::test::ScopedContext context;
  auto& src = engine::SceneObject::Create("speaker").AddComponent<audio::AudioSource>();
  src.playOnAwake = false;
  src.SetClip(LevelClip(0.1f, 0.1f));
  src.SetVolume(0.5f);
  src.SetLoop(true);
  src.Pause();
  src.Stop();
  EXPECT_FALSE(src.isPlaying());
  engine::Engine::Step(0.01f);
  // Asks for the system without creating one. Either outcome will do: no system yet, or one whose
  // device is still closed.
  audio::AudioSystem* system = audio::AudioSystem::CurrentIfCreated();
  EXPECT_TRUE(system == nullptr || !system->deviceOpen());
}

}  // namespace

namespace {

class SpatialAudioTest : public korvo::test::AudioTest {
 protected:
  // Panning needs two channels, while the base fixture defaults to one.
  SpatialAudioTest() : AudioTest(2) {}

  // Mean level of each stereo channel over the next 0.1 s.
  std::pair<float, float> NextLevels() {
    // Measures from the current end of the recording and skips the first 30 ms, so a change made
    // just before the call has time to settle.
    double from = Recorded();
    Run(0.1);
    std::vector<float> w = mix_.Window(from + 0.03, from + 0.1);
    return {Mix::Mean(mix_.Channel(w, 0)), Mix::Mean(mix_.Channel(w, 1))};
  }
};

TEST_F(SpatialAudioTest, SpatialSourcesArePannedAndFadeWithDistanceFromTheListener) {
  auto& ears = engine::SceneObject::Create("ears");
  ears.AddComponent<audio::AudioListener>();
  auto& speaker = engine::SceneObject::Create("speaker");
  auto& src = speaker.AddComponent<audio::AudioSource>();
  src.playOnAwake = false;
  src.SetClip(LevelClip(0.4f, 3.0f));
  src.SetSpatial(true);
  speaker.GetTransform().SetPosition({1, 0, 0});  // to the right
  src.Play();
  Run(0.05);
  auto [left, right] = NextLevels();
  EXPECT_GT(right, 0.1f);
  EXPECT_GT(right, 3 * std::abs(left));

  // Twice as far: half the level.
  speaker.GetTransform().SetPosition({2, 0, 0});
  auto [left2, right2] = NextLevels();
  EXPECT_NEAR(right2, right / 2, 0.01f);
  EXPECT_NEAR(left2, left / 2, 0.01f);

  // The listener turned round: the source is on its left now.
  ears.GetTransform().SetEulerAngles({0, 180, 0});
  auto [left3, right3] = NextLevels();
  // A half turn about the vertical axis keeps the distance at 2 and swaps the ears, so each
  // channel is compared with the opposite one from the previous measurement.
  EXPECT_NEAR(left3, right2, 0.01f);
  EXPECT_NEAR(right3, left2, 0.01f);

  // Not spatial: heard in the middle at full level, wherever it is.
  src.SetSpatial(false);
  auto [left4, right4] = NextLevels();
  EXPECT_NEAR(left4, right4, 1e-3f);
  EXPECT_GT(left4, left3);
}

}  // namespace
