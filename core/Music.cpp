/*
 * Plays looping background music and one-shot sounds, and keeps the volume, vibration and frame
 * rate settings. An id is turned into a table row, whose name and scale go on to the by-name
 * methods; these start a clip load and touch the audio sources only in its completion callback.
 * OnCreate has to run first, as it makes the three sources and reads the settings; the playing
 * methods then test a source reference before using it. The pause flag, the current music's name
 * and its starting scale tie playing, stopping and volume changes together.
 */
#include "core/Music.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/App.h"
#include "core/GameLog.h"
#include "core/GameResource.h"
#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "core/LocalDataMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"

namespace korvo {

namespace {

constexpr int32_t kDefaultFps = 60;

// NaN is caught first because std::clamp would hand it back unchanged, and a NaN volume would
// never equal itself in the setters' "unchanged" tests. Otherwise 1.7 becomes 1 and -0.2 becomes
// 0.
float Volume(float v) {
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// "Scale" of a row: 0, missing or negative means 1.
float RowScale(const json::Node& row) {
  float scale = row["Scale"].AsFloat(0);
  // The comparison is false for NaN as well, so that also gives 1.
  return scale > 0 ? scale : 1.0f;
}

// With playOnAwake off, the source sounds only when a method of the player starts it.
audio::AudioSource& AddSource(engine::SceneObject& object, bool loop) {
  auto& source = object.AddComponent<audio::AudioSource>();
  source.playOnAwake = false;
  source.SetLoop(loop);
  source.SetPitch(1);
  return source;
}

}  // namespace

namespace {

// The context keeps one such slot, so the instance and the table override are dropped together
// when the context ends.
struct MusicSlot {
  engine::Ref<Music> instance;
  std::shared_ptr<const MusicTables> tables;
};

}  // namespace

engine::Ref<Music>& Music::Instance() {
  return engine::Context::Current().Slot<MusicSlot>().instance;
}

std::shared_ptr<const MusicTables>& Music::Tables() {
  return engine::Context::Current().Slot<MusicSlot>().tables;
}

void Music::OnCreate() {
  Instance() = engine::Ref<Music>(this);
  m_MusicAudio = engine::Ref<audio::AudioSource>(AddSource(Object(), true));
  engine::SceneObject& sound = engine::SceneObject::Create("sound", GetTransform());
  m_SoundAudio = engine::Ref<audio::AudioSource>(AddSource(sound, false));
  engine::SceneObject& fight = engine::SceneObject::Create("FightSound", GetTransform());
  m_FightSoundAudio = engine::Ref<audio::AudioSource>(AddSource(fight, false));
  m_pause = false;
  // The settings are read before the volume is set; in the other order the music source would
  // start at the member's default of 1. The two sound sources get no volume here, because each
  // PlayOneShot passes its own.
  loadMusicSetting();
  m_MusicAudio->SetVolume(m_fMusicVolume);
}

void Music::loadMusicSetting() {
  m_fMusicVolume = Volume(LocalDataMgr::GetFloat(kMusicVolumeKey, 1.0f));
  m_fSoundVolume = Volume(LocalDataMgr::GetFloat(kSoundVolumeKey, 1.0f));
  m_bVibrate = LocalDataMgr::GetBool(kVibrateKey, true);
  int32_t fps = LocalDataMgr::GetInt(kFpsKey, kDefaultFps);
  // A stored rate of 0 or below is replaced by 60 for this run; the stored value itself is not
  // rewritten.
  if (fps <= 0) fps = kDefaultFps;
  GlobalFunc::FPS = fps;
  engine::Application::SetTargetFrameRate(fps);
}

// Writes all three settings whichever one changed. The frame rate is only read by this class, not
// saved.
void Music::saveMusicSetting() {
  LocalDataMgr::SetFloat(kMusicVolumeKey, m_fMusicVolume);
  LocalDataMgr::SetFloat(kSoundVolumeKey, m_fSoundVolume);
  LocalDataMgr::SetBool(kVibrateKey, m_bVibrate);
}

namespace {

// The facade's configuration tables as the player reads them.
class FacadeTables final : public MusicTables {
 public:
  bool IsLoaded() const override { return App::GlobalTable().IsLoaded(); }
  json::Node GetTableData(std::string_view table, int32_t id) const override {
    return App::GlobalTable().GetTableData(table, id);
  }
};

const FacadeTables kFacadeTables;  // stateless: it forwards to the current context's tables

// The result refers to the object held in the slot, so the tables must not be replaced while a
// caller still uses it.
const MusicTables& CurrentTables() {
  const auto& tables = Music::Tables();
  return tables ? *tables : kFacadeTables;
}

}  // namespace

void Music::PlayMusic(int32_t id) {
  json::Node row = CurrentTables().GetTableData(kTableName, id);
  if (row == nullptr) {
    GameLog::Error("not find audio music:" + std::to_string(id));
    return;
  }
  std::string name = row["Name"].Text();
  // A row without a name is a quiet no-op, unlike a missing row.
  if (name.empty()) return;
  PlayMusicByName(std::move(name), RowScale(row));
}

Task<> Music::PlayMusicByName(std::string name, float scale) {
  // The name is recorded only when a clip starts, so a failed load leaves the former music and its
  // name in place. After stopMusic the recorded name is empty, and an empty request ends here too.
  if (name == m_strCurMusic) return Task<>::FromResult();
  if (!m_MusicAudio) {
    engine::Console::Error("播放器未初始化 !");
    return Task<>::FromResult();
  }
  TaskSource<> done;
  Task<std::shared_ptr<assets::AudioClip>> load = GameResource::Spawn_AudioClip(name);
  // The callback may run after this component is destroyed; the Ref is then empty and nothing is
  // played. Every branch reaches SetResult, so a waiting caller is released on failure too.
  load.OnCompleted([self = engine::Ref<Music>(this), load, name, scale, done] {
    std::shared_ptr<assets::AudioClip> clip = load.Result();
    if (load.IsFaulted()) {
      // Stopped by a shutdown, or the resources were never set up (logged there): not a
      // missing file.
    } else if (!clip) {
      engine::Console::Error("音乐文件不存在: " + name);
    } else if (self && self->m_MusicAudio) {
      audio::AudioSource& source = *self->m_MusicAudio;
      if (source.isPlaying()) source.Stop();
      source.SetLoop(true);
      source.SetClip(clip);
      source.Play();
      // A scale of 0.5 at a music volume of 0.8 plays at 0.4. The scale is kept so that
      // setMusicVolume can work out the product again.
      source.SetVolume(scale * self->m_fMusicVolume);
      self->m_fMusicScale = scale;
      self->m_strCurMusic = name;
    }
    done.SetResult();
  });
  return done.GetTask();
}

void Music::pauseMusic() {
  m_pause = true;
  if (m_MusicAudio) m_MusicAudio->Pause();
}

void Music::unPauseMusic() {
  // Resumes only what pauseMusic paused; without that flag the source is left alone.
  if (!m_pause) return;
  m_pause = false;
  if (m_MusicAudio) m_MusicAudio->UnPause();
}

void Music::stopMusic() {
  if (!m_MusicAudio) return;
  // A paused source is not playing, but a stop must end it too: a later unPauseMusic must not
  // bring back music that was stopped.
  if (!m_MusicAudio->isPlaying() && !m_pause) return;
  m_MusicAudio->Stop();
  m_pause = false;
  // With the name forgotten, the same track can be started again; otherwise PlayMusicByName would
  // take it for the current one.
  m_strCurMusic.clear();
}

void Music::PlaySound(int32_t id, bool bFightSound) {
  const MusicTables& tables = CurrentTables();
  // Before the tables are loaded a sound is dropped without the error line below.
  if (!tables.IsLoaded()) return;
  json::Node row = tables.GetTableData(kTableName, id);
  if (row == nullptr) {
    GameLog::Error("not find audio config:" + std::to_string(id));
    return;
  }
  std::string name = row["Name"].Text();
  if (name.empty()) return;
  float interval = row["Interval"].AsFloat(0);
  // With an interval of 0.5 and a last play at 10.0, a request at 10.3 is dropped and one at 10.5
  // plays. A dropped request does not move the recorded time. Rows with the same non-zero
  // IntervalGroup share one entry; group 0 falls back to the row's own id.
  if (interval > 0) {
    int32_t key = row["IntervalGroup"].AsInt(0);
    if (key == 0) key = id;
    float now = engine::Time::time();
    auto it = m_SoundPlayList.find(key);
    if (it != m_SoundPlayList.end() && now - it->second < interval) return;
    m_SoundPlayList[key] = now;
  }
  PlaySoundByName(std::move(name), RowScale(row), bFightSound);
}

Task<> Music::PlaySoundByName(std::string name, float scale, bool bFightSound) {
  // A muted player does not load the clip at all. The volume is tested again in the callback,
  // since it may have been set to 0 during the load.
  if (m_fSoundVolume == 0) return Task<>::FromResult();
  TaskSource<> done;
  Task<std::shared_ptr<assets::AudioClip>> load = GameResource::Spawn_AudioClip(name);
  load.OnCompleted([self = engine::Ref<Music>(this), load, name, scale, bFightSound, done] {
    std::shared_ptr<assets::AudioClip> clip = load.Result();
    if (load.IsFaulted()) {
      // As for the music: a stopped load is no missing file.
    } else if (!clip) {
      GameLog::Error("音乐文件不存在: " + name);
    } else if (self && self->m_fSoundVolume != 0) {
      engine::Ref<audio::AudioSource>& source =
          bFightSound ? self->m_FightSoundAudio : self->m_SoundAudio;
      if (source) source->PlayOneShot(clip, scale * self->m_fSoundVolume);
    }
    done.SetResult();
  });
  return done.GetTask();
}

void Music::SetSoundSpeed(float speed) {
  if (m_FightSoundAudio) m_FightSoundAudio->SetPitch(speed);
}

void Music::StopSound() {
  if (m_SoundAudio) m_SoundAudio->Stop();
  if (m_FightSoundAudio) m_FightSoundAudio->Stop();
}

void Music::StopFightSound() {
  if (m_FightSoundAudio) m_FightSoundAudio->Stop();
}

void Music::setMusicVolume(float volume) {
  volume = Volume(volume);
  // Compared after clamping, so asking for 1.5 when the volume is already 1 saves nothing.
  if (volume == m_fMusicVolume) return;
  m_fMusicVolume = volume;
  saveMusicSetting();
  // The playing music keeps the scale it started with.
  if (m_MusicAudio) m_MusicAudio->SetVolume(m_fMusicScale * volume);
}

// No source is updated here; the new volume counts from the next PlayOneShot.
void Music::setSoundVolume(float volume) {
  volume = Volume(volume);
  if (volume == m_fSoundVolume) return;
  m_fSoundVolume = volume;
  saveMusicSetting();
}

void Music::setVibrate(bool flag) {
  if (flag == m_bVibrate) return;
  m_bVibrate = flag;
  saveMusicSetting();
}

void Music::Vibrate() {
  if (m_bVibrate) engine::SystemInfo::Vibrate();
}

void Music::RegisterType() {
  if (engine::TypeRegistry::Find("Music")) return;
  // The audio source types are registered along with Music because OnCreate adds such components.
  audio::AudioSource::RegisterTypes();
  engine::TypeRegistry::Register<Music>("Music");
}

namespace {
// The comma expression makes the registration run during static initialisation; the constant's
// value has no other use.
const bool kRegistered = (engine::TypeRegistry::RegisterInEveryContext(&Music::RegisterType), true);
}

}  // namespace korvo
