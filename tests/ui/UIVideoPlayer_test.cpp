// Clips from the asset package on a video player, with the music paused while they play.
#include "ui/UIVideoPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/App.h"
#include "core/AssetLoadHandleCtrl.h"
#include "core/Music.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Registration.h"
#include "platform/video/VideoClip.h"
#include "tests/core/ResourceFixture.h"
#include "tests/platform/video/ClipMaker.h"

namespace {

using engine::Color32;
using engine::LogLevel;

// Sets up one object holding both the player and the UIVideoPlayer under test, plus a music
// service at volume 0.4. The callbacks only count into starts and ends, so a test proves that
// something did not happen by finding a count unchanged after more steps.
class UIVideoPlayerTest : public korvo::test::ResourceFixture {
 protected:
  void SetUp() override {
    const auto content = dir_.path() / "content";
    // Three solid frames: red, green, blue. Both names get the same bytes, so tests tell the clips
    // apart by name and reference count, not by picture.
    const auto clip = video_test::MakeClip({{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}});
    for (const char* name : {"intro", "outro"})
      assets::test::WriteFile(
          content / korvo::test::Loc(std::string("Other/Video/") + name + ".mp4"),
          std::string(clip.begin(), clip.end()));
    // The file exists but holds 3000 letters instead of a video, so it fails at a later point than
    // a name with no file at all.
    assets::test::WriteFile(content / korvo::test::Loc("Other/Video/broken.mp4"),
                            std::string(3000, 'x'));
    ResourceFixture::SetUp();
    auto& o = engine::SceneObject::Create("video");
    player = &o.AddComponent<video::VideoPlayer>();
    player->targetTexture = std::make_shared<render::RenderTexture>(16, 16, false);
    ui = &o.AddComponent<korvo::UIVideoPlayer>();
    ui->videoPlayer = player;
    music = &engine::SceneObject::Create("music").AddComponent<korvo::Music>();
    // A value that is easy to recognise, because the player's own audio volume is later expected
    // to match it.
    music->m_fMusicVolume = 0.4f;
    ui->OnStartPaly = [this] { ++starts; };
    ui->OnEndPlay = [this] {
      ++ends;
      EXPECT_FALSE(player->isPlaying());  // paused at the end before the callback
    };
    Step();  // first enable: subscribes
  }

  // Gives up after 30 steps, so a clip that never ends fails the caller's check on ends instead of
  // hanging. It does not step at all if ends is already above 0.
  void PlayToEnd() {
    for (int i = 0; i < 30 && ends == 0; ++i) Step();
  }

  bool paused() const { return music->m_pause; }

  korvo::Music* music = nullptr;
  video::VideoPlayer* player = nullptr;
  korvo::UIVideoPlayer* ui = nullptr;
  int starts = 0, ends = 0;
};

// Follows one clip through its whole life: start, music pause, volume, held asset, end and music
// resume.
TEST_F(UIVideoPlayerTest, PlaysTheClipWithTheMusicPausedUntilTheEnd) {
  engine::ConsoleCapture console;
  ui->PlayVideo("intro");
  Step(2);
  EXPECT_TRUE(ui->IsPlaying());
  EXPECT_TRUE(paused());
  EXPECT_FLOAT_EQ(player->GetDirectAudioVolume(0), 0.4f);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(console.Has(LogLevel::Info, "[GameLog] --->>>  开始播放"));
  EXPECT_EQ(Refs("Other/Video/intro.mp4"), 1);  // held by the object's handle keeper
  EXPECT_EQ(ui->Object().GetComponent<korvo::AssetLoadHandleCtrl>()->m_Path, "Video/intro.mp4");
  PlayToEnd();
  EXPECT_EQ(ends, 1);
  // At the end the frame number equals the count, one past the last frame's index.
  EXPECT_EQ(player->frame(), player->frameCount());
  EXPECT_FALSE(ui->IsPlaying());
  EXPECT_FALSE(paused());
  EXPECT_TRUE(console.Has(LogLevel::Info, "[GameLog] --->>>  播放结束"));
  // The extra steps would expose a clip that loops or reports its end twice.
  Step(10);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
}

TEST_F(UIVideoPlayerTest, TheSameNameOnlyReleasesTheTextureAndANewClipReleasesTheOld) {
  ui->PlayVideo("intro");
  Step(3);
  ASSERT_TRUE(player->targetTexture->created());
  ui->PlayVideo("intro");
  // Checked before any step, so the release has to happen inside the repeated PlayVideo call
  // itself.
  EXPECT_FALSE(player->targetTexture->created());
  Step(2);
  EXPECT_EQ(starts, 1);  // neither restarted nor reloaded
  EXPECT_EQ(Refs("Other/Video/intro.mp4"), 1);
  ui->PlayVideo("outro");
  Step(2);
  EXPECT_EQ(player->clip()->name(), "outro");
  EXPECT_EQ(starts, 2);
  // At most 0 means that nothing holds the old clip any more, while the new one is held exactly
  // once.
  EXPECT_LE(Refs("Other/Video/intro.mp4"), 0);
  EXPECT_EQ(Refs("Other/Video/outro.mp4"), 1);
}

TEST_F(UIVideoPlayerTest, OnlyTheLatestOfTwoQuickRequestsReachesThePlayer) {
  ui->PlayVideo("intro");
  ui->PlayVideo("outro");  // before the first load is done
  Step(3);
  ASSERT_TRUE(player->clip());
  EXPECT_EQ(player->clip()->name(), "outro");
  // One start for two requests: the intro was dropped before it could begin.
  EXPECT_EQ(starts, 1);
  EXPECT_LE(Refs("Other/Video/intro.mp4"), 0);
  EXPECT_EQ(Refs("Other/Video/outro.mp4"), 1);
}

// Covers two failures, a name with no file and a file that is not a video. Neither may pause the
// music, raise the start callback or leave a reference behind.
TEST_F(UIVideoPlayerTest, AClipThatFailsIsLoggedAndLeavesTheMusicPlaying) {
  for (const char* name : {"missing", "broken"}) {
    SCOPED_TRACE(name);
    engine::ConsoleCapture console;
    ui->PlayVideo(name);
    Step(3);
    EXPECT_FALSE(ui->IsPlaying());
    EXPECT_FALSE(paused());
    EXPECT_TRUE(console.Contains(std::string("UIVideoPlayer: cannot ")));
    EXPECT_LE(Refs(std::string("Other/Video/") + name + ".mp4"), 0);
  }
  EXPECT_EQ(starts, 0);
  ui->PlayVideo("intro");  // a good clip after the failures plays
  Step(2);
  EXPECT_TRUE(ui->IsPlaying());
}

// A failure while a clip plays: the player ends up empty, the old clip neither plays on nor ends
// later, its load is released, and the music is left as the old clip set it.
TEST_F(UIVideoPlayerTest, AFailureStopsThePreviousClipForGood) {
  for (const char* name : {"missing", "broken"}) {
    SCOPED_TRACE(name);
    ui->PlayVideo("intro");
    Step(2);
    ASSERT_TRUE(ui->IsPlaying());
    ui->PlayVideo(name);
    Step(3);
    EXPECT_FALSE(player->clip());
    EXPECT_FALSE(ui->IsPlaying());
    EXPECT_LE(Refs("Other/Video/intro.mp4"), 0);
    EXPECT_TRUE(paused());
    Step(30);  // far past the old clip's end
    EXPECT_EQ(ends, 0);
  }
}

// A load cut short with the routine that waits on it (its component destroyed, its scene
// unloaded, the context ended) gives the clip's reference back: nothing keeps it loaded.
TEST_F(UIVideoPlayerTest, ALoadCutShortGivesTheClipsReferenceBack) {
  enum class Cut { ObjectDestroyed, SceneUnloaded, ContextEnded };
  for (Cut cut : {Cut::ObjectDestroyed, Cut::SceneUnloaded, Cut::ContextEnded}) {
    SCOPED_TRACE(static_cast<int>(cut));
    engine::Scene& level = engine::SceneManager::CreateScene("Level");
    auto& o = engine::SceneObject::Create("clip", &level);
    auto& p = o.AddComponent<video::VideoPlayer>();
    auto& u = o.AddComponent<korvo::UIVideoPlayer>();
    u.videoPlayer = &p;
    Step();
    u.PlayVideo("intro");
    ASSERT_EQ(Refs("Other/Video/intro.mp4"), 1);  // loading
    if (cut == Cut::ContextEnded) {
      // Read where the components and routines are gone and the package is still there.
      int32_t refs = -2;
      engine::Context::Current().AddShutdownHook([&] { refs = Refs("Other/Video/intro.mp4"); });
      RestartContext();
      EXPECT_EQ(refs, 0);
      continue;  // the last case: the fixture's package went with the context
    }
    if (cut == Cut::ObjectDestroyed) engine::Destroy(o);
    if (cut == Cut::SceneUnloaded) engine::SceneManager::UnloadScene(level);
    Step(5);
    EXPECT_EQ(Refs("Other/Video/intro.mp4"), 0);
    package_->UnloadUnusedAssets();
    EXPECT_EQ(Refs("Other/Video/intro.mp4"), -1);
  }
}

TEST_F(UIVideoPlayerTest, DisablingResumesTheMusicAndNoMusicServiceIsFine) {
  ui->PlayVideo("intro");
  Step(2);
  ASSERT_TRUE(paused());
  ui->SetEnabled(false);
  EXPECT_FALSE(paused());
  ui->SetEnabled(true);
  engine::DestroyImmediate(music->Object());
  // Confirms that the second half really runs without a music service; the clip must still play to
  // its end and the component must still disable.
  ASSERT_EQ(korvo::App::Music(), nullptr);
  ui->PlayVideo("outro");
  PlayToEnd();
  EXPECT_EQ(ends, 1);
  ui->SetEnabled(false);
}

}  // namespace

namespace {

TEST_F(UIVideoPlayerTest, TheFrameShowsOnAnImageOfTheCanvas) {
  ui::RegisterTypes();
  render::Renderer& r = render::Renderer::Current();
  if (!r.available()) GTEST_SKIP() << r.unavailableReason();
  r.SetScreenSize(120, 100);
  engine::SceneObject::Create("camera").AddComponent<render::Camera>().backgroundColor = {
      0.1f, 0.1f, 0.1f, 1};
  auto& canvas = engine::SceneObject::Create("canvas");
  canvas.AddComponent<ui::RectTransform>();
  canvas.AddComponent<ui::Canvas>();
  auto& screen = engine::SceneObject::Create("screen", canvas.GetTransform());
  auto& rect = screen.AddComponent<ui::RectTransform>();
  rect.SetSizeDelta({80, 80});
  screen.AddComponent<ui::Image>().SetTexture(player->targetTexture);

  ui->PlayVideo("intro");
  Step(2);  // loaded and the first frame shown
  render::Image img;
  ASSERT_TRUE(r.CaptureScreen(img));
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "ui-out";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(img.WritePng((dir / "video_frame.png").string()));
  // The middle of the 120 x 100 screen, inside the centred image. The limits leave slack around
  // the clip's red of 200, and (5, 5) must show the camera's background, 0.1 x 255 or about 26.
  const Color32 centre = img.At(60, 50);
  EXPECT_GT(centre.r, 170);
  EXPECT_LT(centre.g, 40);
  const Color32 outside = img.At(5, 5);
  EXPECT_LT(outside.r, 40);
  for (int i = 0; i < 5; ++i) Step();  // 0.1 s later: the green frame
  ASSERT_TRUE(r.CaptureScreen(img));
  EXPECT_GT(img.At(60, 50).g, 150);
}

}  // namespace
