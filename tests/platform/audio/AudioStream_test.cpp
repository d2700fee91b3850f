/*
 * Drives a stream fed with raw sample blocks and judges it mainly by the recorded mix. One test
 * takes a single stream through playing, running dry, refilling, pausing and stopping, and each
 * check continues from where the previous one left the audio. The other shows that a refused
 * format leaves the mix silent.
 */
#include "platform/audio/AudioStream.h"

#include <gtest/gtest.h>

#include "tests/platform/audio/AudioFixture.h"

namespace {

using korvo::test::kMixRate;
using korvo::test::Mix;

class AudioStreamTest : public korvo::test::AudioTest {
 protected:
  static std::vector<float> Block(float level, double seconds) {
    return std::vector<float>(static_cast<size_t>(seconds * kMixRate), level);
  }
  float NextLevel(double seconds) {
    double from = Recorded();
    Run(seconds);
    // The first 10 ms are left out of the mean, so the change from the previous level does not
    // count.
    return Mix::Mean(mix_.Window(from + 0.01, from + seconds));
  }
};

TEST_F(AudioStreamTest, QueuedBlocksPlayInOrderAndADryStreamGoesOnWithTheNext) {
  audio::AudioStream stream(1, kMixRate);
  ASSERT_TRUE(stream.Queue(Block(0.3f, 0.1)));
  ASSERT_TRUE(stream.Queue(Block(0.1f, 0.1)));
  EXPECT_EQ(stream.queuedFrames(), kMixRate / 5);
  stream.SetVolume(0.5f);
  stream.Play();
  EXPECT_NEAR(NextLevel(0.1), 0.15f, 2e-3);
  EXPECT_NEAR(NextLevel(0.1), 0.05f, 2e-3);
  EXPECT_LT(NextLevel(0.1), 1e-4f);  // ran dry
  EXPECT_TRUE(stream.isPlaying());
  EXPECT_EQ(stream.queuedFrames(), 0);

  ASSERT_TRUE(stream.Queue(Block(0.4f, 0.2)));
  EXPECT_NEAR(NextLevel(0.1), 0.2f, 2e-3);
  stream.Pause();
  EXPECT_LT(NextLevel(0.1), 1e-4f);
  // About 0.1 s of the 0.2 s block has played, so half remains, give or take 20 ms.
  EXPECT_NEAR(static_cast<double>(stream.queuedFrames()), 0.1 * kMixRate, 0.02 * kMixRate);
  stream.Play();
  EXPECT_NEAR(NextLevel(0.05), 0.2f, 2e-3);
  stream.Stop();
  EXPECT_EQ(stream.queuedFrames(), 0);
  EXPECT_LT(NextLevel(0.1), 1e-4f);
}

TEST_F(AudioStreamTest, AStreamOfAnUnplayableFormatRefusesItsSamples) {
  audio::AudioStream stream(6, kMixRate);
  EXPECT_FALSE(stream.Queue(Block(0.3f, 0.1)));
  stream.Play();
  Run(0.05);
  EXPECT_EQ(Mix::Peak(mix_.samples), 0.0f);
}

}  // namespace
