/*
 * Plays music and sounds through the Music component and measures what reaches the recorded mix,
 * next to the component's own state and the console. MusicTest writes three constant-level clips
 * to a temporary package and puts a table of sound rows in the slot behind Music::Tables(); both
 * must stand before a play by id can work. Tests then create Music, often after Preload so that
 * clips start at once, and use NextLevel or NextPeak to advance time and read the level. Since the
 * clips are constant, an expected level is simply clip level times scale times volume.
 * SamplePackageMusicTest repeats the basics with the sample package's own clips and rows.
 */
#include "core/Music.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/App.h"
#include "core/GameResource.h"
#include "core/GlobalFunc.h"
#include "core/LocalDataMgr.h"
#include "core/SoundTools.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"
#include "platform/json/Parse.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"
#include "tests/platform/assets/AssetTestSupport.h"
#include "tests/platform/audio/AudioFixture.h"

namespace korvo {
namespace {

using test::Mix;

// Rows of "AudioConfig" by id; records which ids were asked for.
class FakeTables : public MusicTables {
 public:
  // Cleared by a test to show that PlaySound asks for no row until the tables are loaded.
  bool loaded = true;
  std::map<int32_t, json::Node> rows;
  // Mutable because the lookup that fills it is const. Ids are noted before the table name and row
  // are checked, so ids without a row appear here too.
  mutable std::vector<int32_t> asked;

  bool IsLoaded() const override { return loaded; }
  // Another table and an unknown id both give a null node, which Music has to take as "no such
  // sound".
  json::Node GetTableData(std::string_view table, int32_t id) const override {
    asked.push_back(id);
    if (table != "AudioConfig") return nullptr;
    auto it = rows.find(id);
    return it == rows.end() ? json::Node() : it->second;
  }
  // A second row for the same id replaces the first.
  void Row(int32_t id, json::Json row) { rows[id] = json::Node(std::move(row)); }
};

// Constant 16-bit samples, so mean and peak of a clip are both its level: 0.4 becomes 13107. Keep
// the level below 1, since 1.0 would give 32768, one past the largest int16_t.
std::vector<int16_t> Level(float level, float seconds) {
  return std::vector<int16_t>(static_cast<size_t>(seconds * test::kMixRate),
                              static_cast<int16_t>(level * 32768));
}

class MusicTest : public test::AudioTest {
 protected:
  // A failed ASSERT in here makes gtest skip the test body, so no test runs on a half-built
  // package.
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    // The settings live in this test's own temporary directory, so every test starts with none
    // saved and sees the defaults.
    ASSERT_TRUE(engine::Prefs::Open(dir_.path() / "prefs.db"));
    auto audio = dir_.path() / "content" / GameResource::kResRoot / "Other/Audio";
    // The three clips have different levels (0.4, 0.2, 0.25), so at known gains the measured level
    // shows which one is heard. The music lasts 2 s to outlive the short measurements.
    assets::test::WriteFile(audio / "theme.wav",
                            assets::test::MakeWav(1, test::kMixRate, Level(0.4f, 2.0f)));
    assets::test::WriteFile(audio / "other.wav",
                            assets::test::MakeWav(1, test::kMixRate, Level(0.2f, 2.0f)));
    // At 0.1 s a click ends well within the 0.3 s steps of the throttle test, so a refused play
    // leaves silence to measure.
    assets::test::WriteFile(audio / "click.wav",
                            assets::test::MakeWav(1, test::kMixRate, Level(0.25f, 0.1f)));
    assets::AssetSystem::Initialize();
    auto* package = assets::AssetSystem::CreatePackage("Main");
    auto init = package->InitializeAsync(assets::EditorSimulateParameters{dir_.path() / "content"});
    init->WaitForAsyncComplete();
    ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
    assets::AssetSystem::SetDefaultPackage(package);
    GameResource::Init();

    tables_ = std::make_shared<FakeTables>();
    // The scale is text here and a number in row 14; both must be read as 0.5.
    tables_->Row(1, {{"Name", "theme"}, {"Scale", "0.5"}});
    // Rows 2 and 3 are the two ways a known id can lead to no clip: an empty name, and a name
    // without a file.
    tables_->Row(2, {{"Name", ""}});
    tables_->Row(3, {{"Name", "nothere"}});
    // Group 0 means the interval counts for this id alone. Rows 11 and 12 share group 7, and row
    // 12 gives its numbers as text to show that they fall in the same group.
    tables_->Row(10, {{"Name", "click"}, {"Interval", 0.5}, {"IntervalGroup", 0}});
    tables_->Row(11, {{"Name", "click"}, {"Interval", 0.5}, {"IntervalGroup", 7}});
    tables_->Row(12, {{"Name", "click"}, {"Interval", "0.5"}, {"IntervalGroup", "7"}});
    tables_->Row(13, {{"Name", "click"}, {"Scale", -2}});
    tables_->Row(14, {{"Name", "click"}, {"Scale", 0.5}});
    tables_->Row(SoundButtonTool::kClickSoundId, {{"Name", "click"}});
    tables_->Row(SoundToggleTool::kToggleOnSoundId, {{"Name", "click"}});
    // The slot outlives a single test, so each SetUp puts a fresh table there. The fixture keeps
    // its own pointer to change rows and read the asked ids later.
    Music::Tables() = tables_;
  }

  // The component reads the saved settings as it is created, so a test that wants other settings
  // must store them first.
  Music& NewMusic() { return engine::SceneObject::Create("Music").AddComponent<Music>(); }

  // Loads every clip once, so later plays start at once (cached clips complete synchronously).
  void Preload() {
    // Each clip gets at most 100 frames of 0.01 s, one second of game time, before the load counts
    // as failed.
    for (const char* name : {"theme", "other", "click"}) {
      auto task = GameResource::Spawn_AudioClip(name);
      for (int i = 0; i < 100 && !task.IsDone(); ++i) Run(0.01);
      ASSERT_TRUE(task.Result()) << name;
    }
  }

  // Level of what was mixed over the next `seconds`, skipping the first 20 ms of gain ramps.
  float NextLevel(double seconds = 0.1) {
    // Taken before Run, so the window holds only what this call mixes. By default it covers 20 ms
    // to 100 ms after the call; `seconds` must be above 0.02 for a window to be left.
    double from = Recorded();
    Run(seconds);
    return Mix::Mean(mix_.Window(from + 0.02, from + seconds));
  }
  // Takes the peak of the whole window because a click fills only part of it: over 0.3 s, a 0.1 s
  // click at 0.25 would average about 0.08.
  float NextPeak(double seconds) {
    double from = Recorded();
    Run(seconds);
    return Mix::Peak(mix_.Window(from, from + seconds));
  }

  assets::test::TempDir dir_;
  std::shared_ptr<FakeTables> tables_;
  engine::ConsoleCapture console_;
};

TEST_F(MusicTest, CreationBuildsTheSourcesReadsTheSettingsAndSetsInstance) {
  EXPECT_EQ(App::Music(), nullptr);
  LocalDataMgr::SetFloat(Music::kMusicVolumeKey, 3.0f);   // out of range: 1
  LocalDataMgr::SetFloat(Music::kSoundVolumeKey, -1.0f);  // 0
  LocalDataMgr::SetBool(Music::kVibrateKey, false);
  LocalDataMgr::SetInt(Music::kFpsKey, 0);  // not a frame rate: 60
  // Set to a value that is neither stored nor a default, so the 60 below can only come from the
  // component.
  GlobalFunc::FPS = 5;

  Music& music = NewMusic();
  EXPECT_EQ(App::Music(), &music);
  EXPECT_FLOAT_EQ(music.getMusicVolume(), 1.0f);
  EXPECT_FLOAT_EQ(music.getSoundVolume(), 0.0f);
  EXPECT_FALSE(music.getVibrate());
  EXPECT_EQ(GlobalFunc::FPS, 60);
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);

  ASSERT_TRUE(music.m_MusicAudio && music.m_SoundAudio && music.m_FightSoundAudio);
  // The music source sits on the Music object itself; the sound source has an object of its own
  // below it.
  EXPECT_EQ(&music.m_MusicAudio->Object(), &music.Object());
  EXPECT_EQ(music.m_SoundAudio->Object().name(), "sound");
  EXPECT_EQ(music.m_FightSoundAudio->Object().name(), "FightSound");
  EXPECT_EQ(music.m_SoundAudio->GetTransform().parent(), &music.GetTransform());
  EXPECT_TRUE(music.m_MusicAudio->loop());
  EXPECT_FALSE(music.m_SoundAudio->loop());
  Run(0.05);
  EXPECT_FALSE(music.m_MusicAudio->isPlaying());
  EXPECT_FALSE(audio::AudioSystem::Current().deviceOpen());  // nothing played yet

  // The newest component becomes the instance. When it is destroyed the instance is null and does
  // not fall back to the first one.
  Music& second = NewMusic();
  EXPECT_EQ(App::Music(), &second);
  engine::DestroyImmediate(second.Object());
  EXPECT_EQ(App::Music(), nullptr);  // never a destroyed component
  EXPECT_EQ(Music::Instance().Get(), nullptr);
}

TEST_F(MusicTest, MusicPlaysAtScaleTimesVolumeAndKeepsTheScaleOnVolumeChanges) {
  Preload();
  Music& music = NewMusic();
  // Row 1 plays at 0.4 x 0.5 = 0.2. Halving the volume must give 0.1: the row's scale is still
  // applied, not overwritten by the new volume.
  music.PlayMusic(1);
  EXPECT_EQ(music.m_strCurMusic, "theme");
  EXPECT_NEAR(NextLevel(), 0.4f * 0.5f, 2e-3);
  music.setMusicVolume(0.5f);
  EXPECT_NEAR(NextLevel(), 0.4f * 0.5f * 0.5f, 2e-3);
  // The fallback -1 is no possible volume, so reading 0.5 proves that the setter saved it.
  EXPECT_FLOAT_EQ(LocalDataMgr::GetFloat(Music::kMusicVolumeKey, -1), 0.5f);

  // Unknown row, empty name, missing file: the music goes on.
  music.PlayMusic(99);
  music.PlayMusic(2);
  music.PlayMusic(3);
  // The missing file is only found out by its load, so a few frames must pass before the error can
  // be expected.
  for (int i = 0; i < 20; ++i) Run(0.01);
  EXPECT_TRUE(console_.Has(engine::LogLevel::Error,
                           "<color=#db4259>[Error]</color> not find audio music:99"));
  EXPECT_TRUE(console_.Has(engine::LogLevel::Error, "音乐文件不存在: nothere"));
  EXPECT_EQ(music.m_strCurMusic, "theme");
  EXPECT_NEAR(NextLevel(), 0.1f, 2e-3);

  // By name, the scale defaults to 1 and replaces row 1's 0.5. A scale left over from before would
  // give 0.05 here instead of 0.1.
  music.PlayMusicByName("other");
  EXPECT_NEAR(NextLevel(), 0.2f * 0.5f, 2e-3);
}

TEST_F(MusicTest, LoadsStoppedByAShutdownAreNoMissingFiles) {
  Music& music = NewMusic();
  Task<> theme = music.PlayMusicByName("theme");
  Task<> click = music.PlaySoundByName("click", 1.0f, false);
  // No Preload in this test: both loads must still be under way, or the shutdown would have
  // nothing to stop.
  ASSERT_FALSE(theme.IsDone());
  GameResource::Shutdown();  // stops both loads (the driver goes at the end of the frame)
  Run(0.01);
  EXPECT_TRUE(theme.IsDone() && click.IsDone());
  EXPECT_FALSE(console_.Contains("音乐文件不存在"));
  EXPECT_EQ(music.m_strCurMusic, "");
}

TEST_F(MusicTest, PauseAndStopOfTheMusic) {
  Preload();
  Music& music = NewMusic();
  music.PlayMusicByName("theme");
  EXPECT_NEAR(NextLevel(), 0.4f, 2e-3);

  music.pauseMusic();
  EXPECT_TRUE(music.m_pause);
  EXPECT_LT(NextLevel(), 1e-4f);
  // Asking for the current music again is no new start, so it must not lift the pause either.
  music.PlayMusicByName("theme");  // the same music: stays paused
  EXPECT_LT(NextLevel(), 1e-4f);
  music.unPauseMusic();
  EXPECT_NEAR(NextLevel(), 0.4f, 2e-3);

  // Stopped while paused: a later unpause brings nothing back, the same name starts again.
  music.pauseMusic();
  music.stopMusic();
  // Stopping clears the pause flag and the current name. With the name left in place, the later
  // play of "theme" would count as already playing and stay silent.
  EXPECT_FALSE(music.m_pause);
  EXPECT_EQ(music.m_strCurMusic, "");
  music.unPauseMusic();
  EXPECT_LT(NextLevel(), 1e-4f);
  EXPECT_FALSE(music.m_MusicAudio->isPlaying());
  music.PlayMusicByName("theme");
  EXPECT_NEAR(NextLevel(), 0.4f, 2e-3);
  music.stopMusic();
  EXPECT_EQ(music.m_strCurMusic, "");
  EXPECT_LT(NextLevel(), 1e-4f);
}

TEST_F(MusicTest, OverlappingLoadsEndWithTheLastLoadedAndAMissingSourceIsReported) {
  Music& music = NewMusic();
  // Both loads overlap, and the outcome must be one music: "other" alone at 0.2, with name and
  // sound in agreement.
  Task<> first = music.PlayMusicByName("theme");  // neither clip is loaded yet
  Task<> second = music.PlayMusicByName("other");
  for (int i = 0; i < 100 && !(first.IsDone() && second.IsDone()); ++i) Run(0.01);
  ASSERT_TRUE(first.IsDone() && second.IsDone());
  EXPECT_EQ(music.m_strCurMusic, "other");
  EXPECT_NEAR(NextLevel(), 0.2f, 2e-3);

  // Only the source component goes; Music lives on. The play then ends at once with an error
  // instead of waiting for a load.
  engine::DestroyImmediate(*music.m_MusicAudio);
  EXPECT_TRUE(music.PlayMusicByName("theme").IsDone());
  EXPECT_TRUE(console_.Has(engine::LogLevel::Error, "播放器未初始化 !"));
  music.pauseMusic();  // no source: nothing to do, nothing breaks
  music.stopMusic();
  music.setMusicVolume(0.3f);
}

TEST_F(MusicTest, SoundsAreThrottledByIntervalAndGroupOnGameTime) {
  Preload();
  Music& music = NewMusic();
  struct Step {
    int32_t id;
    bool heard;
  };
  // 0.3 s of game time between plays.
  const Step steps[] = {{10, true}, {10, false}, {10, true},  // own throttle: 0.0 0.3 0.6
                        {11, true}, {12, false}, {11, true},  // group 7 shared
                        {13, true}, {13, true}};              // no interval: never throttled
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "id " << s.id << " at " << engine::Time::time());
    music.PlaySound(s.id);
    // Also moves game time on by the 0.3 s on which the table of steps relies.
    float level = NextPeak(0.3);
    if (s.heard) {
      EXPECT_GT(level, 0.05f);
    } else {
      EXPECT_LT(level, 1e-4f);
    }
  }

  // Volume 0: nothing plays, but the throttle time is still taken.
  music.setSoundVolume(0);
  music.PlaySound(10);
  EXPECT_LT(NextPeak(0.1), 1e-4f);
  music.setSoundVolume(1);
  music.PlaySound(10);  // 0.1 s after the silent one
  EXPECT_LT(NextPeak(0.1), 1e-4f);
}

TEST_F(MusicTest, SoundScaleFightSourceSpeedAndStop) {
  Preload();
  Music& music = NewMusic();
  music.PlaySound(13);  // negative scale plays at 1
  // 0.08 s keeps the window inside the 0.1 s click. Its last 20 ms then fall into the 20 ms that
  // the next NextLevel skips, so one click does not disturb the next reading.
  EXPECT_NEAR(NextLevel(0.08), 0.25f, 2e-3);
  music.setSoundVolume(0.5f);
  music.PlaySound(14, true);  // on the fight source, 0.5 x 0.5
  EXPECT_NEAR(NextLevel(0.08), 0.25f * 0.25f, 2e-3);

  music.SetSoundSpeed(0);  // game paused: fight sounds hold
  music.PlaySound(14, true);
  music.PlaySound(13);  // interface sounds go on
  // Only the interface click is heard, 0.25 x 0.5 = 0.125. A fight sound that was not held would
  // add another 0.0625.
  EXPECT_NEAR(NextLevel(0.08), 0.25f * 0.5f, 2e-3);
  EXPECT_TRUE(music.m_FightSoundAudio->isPlaying());
  music.SetSoundSpeed(1);
  // The held fight sound now goes on at 0.25 x 0.5 x 0.5 = 0.0625. After 0.05 s about half of it
  // is left, so StopSound still has something to stop.
  EXPECT_NEAR(NextLevel(0.05), 0.25f * 0.25f, 2e-3);
  music.StopSound();
  EXPECT_FALSE(music.m_FightSoundAudio->isPlaying());
  EXPECT_FALSE(music.m_SoundAudio->isPlaying());

  music.PlaySound(99);
  EXPECT_TRUE(console_.Contains("not find audio config:99"));
  music.PlaySoundByName("nothere");
  for (int i = 0; i < 20; ++i) Run(0.01);
  EXPECT_TRUE(console_.Has(engine::LogLevel::Error,
                           "<color=#db4259>[Error]</color> 音乐文件不存在: nothere"));

  // Before the tables are loaded nothing is looked up.
  tables_->loaded = false;
  // Forgets the ids of the earlier plays, so an empty list speaks for the next call alone.
  tables_->asked.clear();
  music.PlaySound(13);
  EXPECT_TRUE(tables_->asked.empty());
}

TEST_F(MusicTest, SettersSaveOnlyChangesAndVibrateFollowsTheSetting) {
  Music& music = NewMusic();
  // With nothing saved, both volumes start at 1 and vibration is on, so these three calls change
  // nothing.
  music.setMusicVolume(1.0f);  // the current value: nothing written
  music.setSoundVolume(1.0f);
  music.setVibrate(true);
  EXPECT_FLOAT_EQ(LocalDataMgr::GetFloat(Music::kMusicVolumeKey, -1), -1);
  // The flag is saved as the word True or False. Reading it as text with the fallback "unset"
  // tells "never written" from "written as false".
  EXPECT_EQ(LocalDataMgr::GetString("_set_vibrateBool", "unset"), "unset");

  music.setSoundVolume(0.25f);  // writes all three, never the frame rate
  EXPECT_FLOAT_EQ(LocalDataMgr::GetFloat(Music::kSoundVolumeKey, -1), 0.25f);
  EXPECT_FLOAT_EQ(LocalDataMgr::GetFloat(Music::kMusicVolumeKey, -1), 1.0f);
  EXPECT_EQ(LocalDataMgr::GetString("_set_vibrateBool", "unset"), "True");
  EXPECT_EQ(LocalDataMgr::GetInt(Music::kFpsKey, -1), -1);

  // Only this first call may count: the second comes after vibration is switched off.
  music.Vibrate();
  music.setVibrate(false);
  music.Vibrate();
  EXPECT_EQ(engine::SystemInfo::vibrationCount(), 1);
  EXPECT_EQ(engine::SystemInfo::lastVibrationPattern(),
            (std::vector<int64_t>{engine::SystemInfo::kShortVibrationMs}));
  EXPECT_EQ(LocalDataMgr::GetString("_set_vibrateBool", "unset"), "False");
}

TEST_F(MusicTest, ButtonAndToggleToolsPlayTheirClickSounds) {
  auto& button = engine::SceneObject::Create("ok").AddComponent<ui::Button>();
  button.Object().AddComponent<SoundButtonTool>();
  auto& closer = engine::SceneObject::Create("x").AddComponent<ui::Button>();
  closer.Object().AddComponent<SoundButtonTool>().clickSound = ButtonClickSound::Close;
  auto& group = engine::SceneObject::Create("tabs").AddComponent<ui::ToggleGroup>();
  auto& tab = engine::SceneObject::Create("tab").AddComponent<ui::Toggle>();
  tab.SetIsOnWithoutNotify(false);
  tab.SetGroup(&group);
  tab.Object().AddComponent<SoundToggleTool>();
  auto& loose = engine::SceneObject::Create("loose").AddComponent<ui::Toggle>();
  loose.SetIsOnWithoutNotify(false);
  loose.Object().AddComponent<SoundToggleTool>();

  // Without a Music component the click must not even look up a row.
  button.onClick.Invoke();  // no Music yet: silent
  EXPECT_TRUE(tables_->asked.empty());

  NewMusic();
  button.onClick.Invoke();
  closer.onClick.Invoke();
  tab.SetIsOn(true);
  tab.SetIsOn(false);
  loose.SetIsOn(true);
  // Five actions, two lookups: the plain button and the grouped toggle going on. The Close button,
  // the toggle going off and the toggle without a group ask for no row.
  EXPECT_EQ(tables_->asked, (std::vector<int32_t>{SoundButtonTool::kClickSoundId,
                                                  SoundToggleTool::kToggleOnSoundId}));
}

// The sample package's own sounds and AudioConfig rows: the login music and the click.
class SamplePackageMusicTest : public test::AudioTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    ASSERT_TRUE(engine::Prefs::Open(dir_.path() / "prefs.db"));
    std::filesystem::path content = std::filesystem::path(KORVO_SOURCE_DIR) / "content/package";
    assets::AssetSystem::Initialize();
    auto* package = assets::AssetSystem::CreatePackage("Main");
    auto init = package->InitializeAsync(assets::EditorSimulateParameters{content});
    init->WaitForAsyncComplete();
    ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
    assets::AssetSystem::SetDefaultPackage(package);
    GameResource::Init();
    // The rows come from the package's own file, keyed by id as text; std::stoi makes them numbers
    // and throws on a key that does not start with one.
    std::ifstream in(content / GameResource::kResRoot / "TextAsset/Json/AudioConfig.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    json::ParseResult parsed = json::Parse(text);
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    auto tables = std::make_shared<FakeTables>();
    for (size_t i = 0; i < parsed.root.Count(); ++i)
      tables->rows[std::stoi(parsed.root.KeyAt(i))] = parsed.root.ValueAt(i);
    Music::Tables() = tables;
  }

  // Runs frames until `task` is done (clips load through the asset system's frames).
  void Await(const Task<>& task) {
    // At most 2 s of game time, so a load that never ends fails the test instead of hanging it.
    for (int i = 0; i < 200 && !task.IsDone(); ++i) Run(0.01);
    ASSERT_TRUE(task.IsDone());
  }

  assets::test::TempDir dir_;
  engine::ConsoleCapture console_;
};

TEST_F(SamplePackageMusicTest, TheLoginMusicAndTheClickPlay) {
  Music& music = engine::SceneObject::Create("Music").AddComponent<Music>();
  Await(music.PlayMusicByName("login_bgm", 0.8f));  // row 101 loads it the same way
  EXPECT_TRUE(console_.Lines(engine::LogLevel::Error).empty());
  double start = Recorded();
  // Row 101 names the music that is already playing, so it must neither restart nor fall silent.
  // The peak stays near 0.5 x 0.8 = 0.4.
  music.PlayMusic(101);  // already playing: goes on
  Run(0.2);
  std::vector<float> note = mix_.Window(start + 0.01, start + 0.2);
  EXPECT_NEAR(Mix::Peak(note), 0.5f * 0.8f, 0.02f);
  EXPECT_TRUE(music.m_MusicAudio->isPlaying());

  music.stopMusic();
  // Time for the stopped music to leave the mix, so the window below holds the click alone.
  Run(0.3);
  auto& button = engine::SceneObject::Create("ok").AddComponent<ui::Button>();
  button.Object().AddComponent<SoundButtonTool>();
  button.onClick.Invoke();  // the first click loads the clip, then plays it
  start = Recorded();
  Run(0.1);
  // Accepts 1250 to 1390 Hz. The window has no skipped start, because the clip loads first and
  // begins somewhere within these 0.1 s.
  EXPECT_NEAR(Mix::Frequency(mix_.Window(start, start + 0.1)), 1320, 70);
  EXPECT_GT(Mix::Peak(mix_.Window(start, start + 0.1)), 0.5f);
}

}  // namespace
}  // namespace korvo
