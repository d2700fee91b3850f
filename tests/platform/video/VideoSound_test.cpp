// A clip's sound track, decoded beside its frames and heard through OpenAL Soft's loopback
// device.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/video/ClipDecoder.h"
#include "platform/video/VideoClip.h"
#include "platform/video/VideoPlayer.h"
#include "tests/platform/audio/AudioFixture.h"
#include "tests/platform/video/ClipMaker.h"

namespace {

using korvo::test::Mix;

const std::vector<uint8_t>& ToneClip() {
  // 8 frames at 10 fps: 0.8 s of video and of a 440 Hz tone.
  static const std::vector<uint8_t> bytes =
      video_test::MakeClip(std::vector<engine::Color32>(8, {90, 90, 90, 255}), 10, 32, 32, 440);
  return bytes;
}

// For a sine wave the result is its amplitude divided by the square root of 2, so 0.5 gives about
// 0.354. An empty window gives 0 instead of dividing by zero.
float Rms(const std::vector<float>& w) {
  double sum = 0;
  for (float v : w) sum += double(v) * v;
  return w.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(w.size())));
}

TEST(ClipSound, TheSoundTrackDecodesAsTheFramesDo) {
  video::ClipDecoder d;
  const auto opened = d.Open(std::make_shared<const std::vector<uint8_t>>(ToneClip()));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(d.info().audioTrackCount, 1);
  EXPECT_EQ(d.info().audioChannels, 1);
  EXPECT_EQ(d.info().audioRate, 48000);
  std::vector<float> all, part;
  // A null target asks for no pixels, yet the sound beside each frame is still decoded.
  while (d.Next(nullptr).value()) {
    d.TakeAudio(part);
    all.insert(all.end(), part.begin(), part.end());
  }
  // The call to Next that found the end may have decoded more sound, so the rest is fetched once
  // more after the loop.
  d.TakeAudio(part);
  all.insert(all.end(), part.begin(), part.end());
  EXPECT_NEAR(static_cast<double>(all.size()) / 48000, 0.8, 0.06);
  // At 48000 mono samples a second this is 0.2 s to 0.6 s, clear of the beginning and end of the
  // tone.
  const std::vector<float> middle(all.begin() + 9600, all.begin() + 28800);
  EXPECT_NEAR(Rms(middle), 0.5 / std::sqrt(2.0), 0.05);
  EXPECT_NEAR(Mix::Frequency(middle), 440, 5);
}

class VideoSoundTest : public korvo::test::AudioTest {};

TEST_F(VideoSoundTest, ThePlayerIsHeardAtTrackZerosVolumeAndNotWhilePaused) {
  auto& p = engine::SceneObject::Create("player").AddComponent<video::VideoPlayer>();
  p.SetClip(std::make_shared<video::VideoClip>("tone", ToneClip()));
  p.SetDirectAudioVolume(0, 0.5f);
  p.Play();
  Run(0.3);
  // The tone's amplitude of 0.5 at volume 0.5 leaves 0.25, an RMS of about 0.177. The window skips
  // the first 0.1 s.
  const auto loud = mix_.Window(0.1, 0.3);
  EXPECT_NEAR(Rms(loud), 0.25 / std::sqrt(2.0), 0.04);
  EXPECT_NEAR(Mix::Frequency(loud), 440, 8);
  p.Pause();
  Run(0.2);
  // The pause began at 0.3 s; the window opens 0.05 s later, so sound already queued can run out.
  EXPECT_LT(Mix::Peak(mix_.Window(0.35, 0.5)), 0.01);
  p.SetDirectAudioVolume(0, 0.0f);
  p.Play();
  Run(0.2);
  // Only 0.5 s of the 0.8 s clip has been played by now, so the silence comes from the volume and
  // not from the end of the clip.
  EXPECT_LT(Mix::Peak(mix_.Window(0.55, 0.7)), 0.01);
}

}  // namespace
