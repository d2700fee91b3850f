#pragma once
// The game's audio player: background music on its own object's source, interface sounds on the
// child "sound", fight sounds on the child "FightSound". Music and sounds play by id from the
// "AudioConfig" table (columns "Name", "Scale", "Interval", "IntervalGroup") or by file name
// (clips through GameResource::Spawn_AudioClip). Repeated sounds are throttled by interval on
// game time, per row or per shared group. The player's music volume, sound volume and
// vibration choice are stored settings.
//
// Instance is the Music created last; it is empty once that component is destroyed. Main
// thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/Task.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/Context.h"
#include "platform/engine/Ref.h"
#include "platform/json/Node.h"

namespace korvo {

// The configuration tables as the player reads them.
class MusicTables {
 public:
  virtual ~MusicTables() = default;
  virtual bool IsLoaded() const = 0;
  // The row `id` of `table`; a node that equals null when there is none.
  virtual json::Node GetTableData(std::string_view table, int32_t id) const = 0;
};

class Music : public engine::Component {
 public:
  static constexpr std::string_view kMusicVolumeKey = "_set_musicVolume";
  static constexpr std::string_view kSoundVolumeKey = "_set_soundVolume";
  static constexpr std::string_view kVibrateKey = "_set_vibrate";
  static constexpr std::string_view kFpsKey = "_set_fps";
  static constexpr std::string_view kTableName = "AudioConfig";

  // Both kept in the current context's slot, so a new context starts without them.
  static engine::Ref<Music>& Instance();
  // Where PlayMusic and PlaySound find their rows: the facade's configuration tables
  // (App::GlobalTable) unless a caller sets others.
  static std::shared_ptr<const MusicTables>& Tables();

  float m_fMusicVolume = 1;
  float m_fSoundVolume = 1;
  bool m_bVibrate = true;
  engine::Ref<audio::AudioSource> m_MusicAudio;
  engine::Ref<audio::AudioSource> m_SoundAudio;
  engine::Ref<audio::AudioSource> m_FightSoundAudio;
  bool m_pause = false;
  std::string m_strCurMusic;
  std::map<int32_t, float> m_SoundPlayList;  // throttle key -> game time it last played

  void PlayMusic(int32_t id);
  // Loads and loops the clip; the same name as the current music does nothing (playing or
  // paused). The task completes once the clip has loaded (or failed to).
  Task<> PlayMusicByName(std::string name, float scale = 1.0f);
  void pauseMusic();
  void unPauseMusic();
  // Stops the music, playing or paused, and forgets its name.
  void stopMusic();

  void PlaySound(int32_t id, bool bFightSound = false);
  Task<> PlaySoundByName(std::string name, float scale = 1.0f, bool bFightSound = false);
  void SetSoundSpeed(float speed);
  void StopSound();
  void StopFightSound();

  void setMusicVolume(float volume);
  float getMusicVolume() const { return m_fMusicVolume; }
  void setSoundVolume(float volume);
  float getSoundVolume() const { return m_fSoundVolume; }
  void setVibrate(bool flag);
  bool getVibrate() const { return m_bVibrate; }
  void Vibrate();

  void loadMusicSetting();
  void saveMusicSetting();

  // Registers "Music"; idempotent.
  static void RegisterType();

 protected:
  void OnCreate() override;

 private:
  float m_fMusicScale = 1;  // the scale the current music started with
};

}  // namespace korvo
