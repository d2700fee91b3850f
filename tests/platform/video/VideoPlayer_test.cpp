// Clips made by FFmpeg's encoder, decoded and played by the frame loop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/video/ClipDecoder.h"
#include "platform/video/VideoClip.h"
#include "platform/video/VideoPlayer.h"
#include "tests/platform/video/ClipMaker.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Color32;

// Any two of these colours differ by far more than Near's tolerance of 12 in some channel, so a
// frame shown out of turn cannot pass for the right one. Green and blue, for example, lie 150
// apart in both g and b.
const Color32 kRed{220, 30, 30, 255};
const Color32 kGreen{30, 200, 60, 255};
const Color32 kBlue{40, 50, 210, 255};
const Color32 kGrey{128, 128, 128, 255};

// Alpha is left out of the comparison. With a red of 220, a decoded 208 still passes and 207 does
// not.
bool Near(Color32 a, Color32 b) {
  const int tolerance = 12;  // YUV 4:2:0 round trip of a flat colour
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

Color32 Centre(const render::Texture2D& t) {
  return t.GetPixel(t.width() / 2, t.height() / 2);
}

// The clip is encoded on the first call and kept for the whole run, so the returned reference
// stays valid. A test that wants to damage or cut the bytes has to work on a copy.
const std::vector<uint8_t>& FourColours() {
  static const std::vector<uint8_t> bytes = video_test::MakeClip({kRed, kGreen, kBlue, kGrey});
  return bytes;
}

class VideoTest : public korvo::test::EngineTest {
 protected:
  // The handlers are attached before the caller can call Play, so no start, end or error of
  // playback is missed. They write to the fixture's members, so several players made in one test
  // add to the same counts, and a test that judges each player alone must reset them in between.
  video::VideoPlayer& NewPlayer(std::vector<uint8_t> bytes, std::string name = "intro") {
    auto& p = engine::SceneObject::Create("player").AddComponent<video::VideoPlayer>();
    p.SetClip(std::make_shared<video::VideoClip>(std::move(name), std::move(bytes)));
    subs.push_back(p.started.Subscribe([this](video::VideoPlayer&) { ++starts; }));
    subs.push_back(p.loopPointReached.Subscribe([this](video::VideoPlayer&) { ++ends; }));
    subs.push_back(p.errorReceived.Subscribe(
        [this](video::VideoPlayer&, const std::string& e) { errors.push_back(e); }));
    return p;
  }

  int starts = 0, ends = 0;
  std::vector<std::string> errors;
  std::vector<engine::Subscription> subs;
};

TEST(ClipDecoder, ReadsTheTrackAndDecodesEveryFrameInOrder) {
  video::ClipDecoder d;
  const auto opened = d.Open(std::make_shared<const std::vector<uint8_t>>(FourColours()));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(d.info().width, 32);
  EXPECT_EQ(d.info().height, 32);
  EXPECT_DOUBLE_EQ(d.info().frameRate, 10.0);
  EXPECT_EQ(d.info().frameCount, 4);
  EXPECT_EQ(d.info().audioTrackCount, 0);
  std::vector<uint8_t> px;
  for (Color32 want : {kRed, kGreen, kBlue, kGrey}) {
    const engine::Result<bool> next = d.Next(&px);
    ASSERT_TRUE(next.ok()) << next.error() << " at " << static_cast<int>(want.r);
    ASSERT_TRUE(next.value()) << "the track ended at " << static_cast<int>(want.r);
    // Four bytes per pixel with no padding between rows: 32 * 32 * 4 = 4096 bytes. The offset
    // below relies on this layout.
    ASSERT_EQ(px.size(), 32u * 32 * 4);
    // Pixel (16, 16): 16 full rows of 32 plus 16 pixels, times 4 bytes, gives offset 2112.
    const size_t at = (16 * 32 + 16) * 4;
    EXPECT_TRUE(Near({px[at], px[at + 1], px[at + 2], 255}, want))
        << int(px[at]) << "," << int(px[at + 1]) << "," << int(px[at + 2]);
  }
  // Reaching the end is a success that carries false, not an error, so ok() and value() are
  // checked apart.
  const engine::Result<bool> end = d.Next(&px);
  ASSERT_TRUE(end.ok()) << end.error();
  EXPECT_FALSE(end.value());
  // Rewind has to work from the end of the track too: the next frame is the first one again.
  ASSERT_TRUE(d.Rewind());
  ASSERT_TRUE(d.Next(&px).value());
  EXPECT_TRUE(Near({px[0], px[1], px[2], 255}, kRed));
}

TEST(ClipDecoder, RefusesBytesThatAreNoClip) {
  // Nothing at all, a run of one repeated byte, and a real clip cut after 40 bytes, which begins
  // correctly but stops short.
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      std::vector<uint8_t>(4096, 0x5a),
      std::vector<uint8_t>(FourColours().begin(), FourColours().begin() + 40),
  };
  for (const auto& bytes : bad) {
    video::ClipDecoder d;
    const auto opened = d.Open(std::make_shared<const std::vector<uint8_t>>(bytes));
    ASSERT_FALSE(opened) << bytes.size();
    EXPECT_FALSE(opened.error().empty());
    std::vector<uint8_t> px;
    // A failed Open must leave the decoder closed, so Next answers with an error instead of
    // reporting the end of a track.
    const engine::Result<bool> next = d.Next(&px);
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error(), "no clip open");
  }
}

TEST(ClipDecoder, RefusesFramesTooLargeToHold) {
  video::ClipDecoder d;
  const auto wide = video_test::MakeClip({kRed}, 10, 4112, 16);
  const auto opened = d.Open(std::make_shared<const std::vector<uint8_t>>(wide));
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("4112x16 pixels is too large"), std::string::npos)
      << opened.error();
  // The size of a refused clip must not stay behind in info(), or a caller could take it for an
  // open clip.
  EXPECT_EQ(d.info().width, 0);
}

TEST_F(VideoTest, PlaysAtTheClipsRateWithOneStartAndOneEnd) {
  auto& p = NewPlayer(FourColours());
  p.Play();
  EXPECT_TRUE(p.isPlaying());
  // Play alone shows nothing: the frame stays -1 until the first engine step.
  EXPECT_EQ(p.frame(), -1);
  // 10 fps clip, 25 ms frames: a new clip frame every 4 engine frames.
  std::vector<int64_t> frames;
  // Twenty steps make 0.5 s, which is 0.1 s past the end of the clip, so a second end event or a
  // restart would show up in the counts below.
  for (int i = 0; i < 20; ++i) {
    engine::Engine::Step(0.025f);
    frames.push_back(p.frame());
  }
  // Step i leaves the clock at (i + 1) * 0.025 s. Frame 0 therefore has only three entries: step 2
  // stands at 0.075 s and step 3 at 0.1 s, where frame 1 begins. The list stops at 0.375 s, before
  // the end.
  const std::vector<int64_t> want = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_TRUE(errors.empty());
  ASSERT_TRUE(p.texture());
  EXPECT_TRUE(Near(Centre(*p.texture()), kGrey));
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(frames[i], want[i]) << "step " << i;
  EXPECT_EQ(frames.back(), 3);  // the end (0.4 s) keeps the last frame shown
}

TEST_F(VideoTest, FramesShowTheirColoursAndSeekingPicksAFrame) {
  auto& p = NewPlayer(FourColours());
  // Seeking works without Play: the frame count, frame number and texture are all there at once,
  // with no engine step in between.
  p.SetFrame(2);
  EXPECT_EQ(p.frameCount(), 4);
  EXPECT_EQ(p.frame(), 2);
  EXPECT_TRUE(Near(Centre(*p.texture()), kBlue));
  p.SetFrame(1);  // backwards
  EXPECT_TRUE(Near(Centre(*p.texture()), kGreen));
  p.SetFrame(p.frameCount());  // stands at the end; a later Play starts over
  EXPECT_EQ(p.frame(), 4);
  p.Play();
  // 0.01 s is well inside the first 0.1 s, so frame 0 is due if Play really went back to the
  // beginning.
  engine::Engine::Step(0.01f);
  EXPECT_EQ(p.frame(), 0);
  EXPECT_TRUE(Near(Centre(*p.texture()), kRed));
  // Only the Play counts as a start; the three seeks before it raised none.
  EXPECT_EQ(starts, 1);
}

TEST_F(VideoTest, PauseKeepsTheFrameAndALoopingClipStartsOver) {
  auto& p = NewPlayer(FourColours());
  p.isLooping = true;
  p.Play();
  // Frame 1 covers 0.1 s to 0.2 s, so 0.15 s stops in its middle, clear of rounding at either
  // edge.
  engine::Engine::Step(0.15f);
  EXPECT_EQ(p.frame(), 1);
  p.Pause();
  // The pause lasts 0.5 s, longer than the whole 0.4 s clip, so a clock that kept running could
  // not go unnoticed.
  for (int i = 0; i < 5; ++i) engine::Engine::Step(0.1f);
  EXPECT_EQ(p.frame(), 1);
  EXPECT_FALSE(p.isPlaying());
  p.Play();
  for (int i = 0; i < 3; ++i) engine::Engine::Step(0.1f);  // 0.45 s: past the last frame
  EXPECT_EQ(ends, 1);
  // A looping player still raises loopPointReached at the end, but unlike a plain one it goes on
  // playing.
  EXPECT_TRUE(p.isPlaying());
  engine::Engine::Step(0.05f);
  EXPECT_EQ(p.frame(), 0);
  EXPECT_TRUE(Near(Centre(*p.texture()), kRed));
  EXPECT_EQ(starts, 2);  // once per Play, not per loop
}

TEST_F(VideoTest, AClipThatFailsReportsOnceAndNeverPlays) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"garbage", std::vector<uint8_t>(2000, 0x11)},
      {"empty", {}},
      {"cut off", std::vector<uint8_t>(FourColours().begin(), FourColours().begin() + 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Errors are cleared for each case, and the console capture is made anew, so both must come to
    // exactly one per clip. The start and end counts are left to add up, since they must still be
    // 0 after all the cases.
    errors.clear();
    engine::ConsoleCapture console;
    auto& p = NewPlayer(c.bytes, c.what);
    p.Play();
    // The second Play and the later SetFrame each give the player another chance to report the
    // same failure; it must stay at one report.
    p.Play();
    engine::Engine::Step(0.1f);
    p.SetFrame(2);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(console.Lines(engine::LogLevel::Error).size(), 1u);
    EXPECT_TRUE(console.Contains(std::string("clip '") + c.what + "' cannot be played"));
    EXPECT_FALSE(p.texture());
  }
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(ends, 0);
}

TEST_F(VideoTest, DamagedBytesInsideAClipNeverBreakThePlayer) {
  const std::vector<uint8_t>& good = FourColours();
  // Overwrite a run of bytes at spots through the file: headers, frame data, the index.
  for (size_t at = 0; at + 16 < good.size(); at += good.size() / 23 + 1) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> bad = good;
    // Every byte really changes: x becomes 31x + 7, which differs from x by 30x + 7, an odd number
    // and so never 0 modulo 256. A 0 turns into 7, a 1 into 38.
    for (size_t i = at; i < at + 16; ++i) bad[i] = static_cast<uint8_t>(bad[i] * 31 + 7);
    errors.clear();
    starts = ends = 0;
    auto& p = NewPlayer(bad);
    p.Play();
    for (int i = 0; i < 8; ++i) engine::Engine::Step(0.1f);
    EXPECT_FALSE(p.isPlaying());
    // Damage may hit something harmless or something vital, so either outcome is accepted, but
    // exactly one: an end with no error, or one error with no end. The eight steps cover 0.8 s,
    // twice the clip's length.
    EXPECT_EQ(ends + static_cast<int>(errors.size()), 1) << "ends " << ends;
    // The player goes before the next one is made, so that it cannot add events to the counters
    // they share.
    engine::DestroyImmediate(p.Object());
  }
}

TEST_F(VideoTest, TheFrameIsDrawnIntoTheTargetRenderTexture) {
  render::Renderer& r = render::Renderer::Current();
  if (!r.available()) GTEST_SKIP() << r.unavailableReason();
  auto target = std::make_shared<render::RenderTexture>(32, 32, false);
  auto& p = NewPlayer(FourColours());
  p.targetTexture = target;
  // A camera that draws nothing over the target, so its viewport can be read back.
  auto& cam = engine::SceneObject::Create("reader").AddComponent<render::Camera>();
  cam.targetTexture = target;
  cam.clearFlags = render::ClearFlags::Nothing;
  p.Play();
  engine::Engine::Step(0.01f);
  render::Image img;
  ASSERT_TRUE(r.Capture(cam, img));
  EXPECT_TRUE(Near(img.At(16, 16), kRed));
  // The clock is now at 0.11 s, inside frame 1. This time a pixel near a corner is read, which
  // shows that the picture fills more than the middle of the target.
  engine::Engine::Step(0.1f);
  ASSERT_TRUE(r.Capture(cam, img));
  EXPECT_TRUE(Near(img.At(3, 28), kGreen));
  target->Release();
  EXPECT_FALSE(target->created());
  engine::Engine::Step(0.1f);  // made again at the next frame drawn into it
  EXPECT_TRUE(target->created());
}

TEST_F(VideoTest, TrackVolumesAreKeptAndClamped) {
  auto& p = NewPlayer(FourColours());
  EXPECT_FLOAT_EQ(p.GetDirectAudioVolume(0), 1.0f);
  p.SetDirectAudioVolume(0, 0.25f);
  p.SetDirectAudioVolume(1, 7.0f);
  // A negative track number is ignored: track 0 keeps its 0.25 below. Volumes are held to 0..1, so
  // 7 becomes 1 and -2 becomes 0, even for a track this silent clip does not have.
  p.SetDirectAudioVolume(-1, 0.0f);
  EXPECT_FLOAT_EQ(p.GetDirectAudioVolume(0), 0.25f);
  EXPECT_FLOAT_EQ(p.GetDirectAudioVolume(1), 1.0f);
  p.SetDirectAudioVolume(1, -2.0f);
  EXPECT_FLOAT_EQ(p.GetDirectAudioVolume(1), 0.0f);
}

}  // namespace
