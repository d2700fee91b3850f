#pragma once
// Plays a clip of the asset package ("Video/" + name + ".mp4", category Other, package "Main")
// on a video player and keeps the background music paused while it plays.
//
// A clip that fails to load is logged and leaves the player with no clip: the previous clip
// stops (and fires no later end event) and its load is released; the music is left as it is.
// The object's AssetLoadHandleCtrl holds the load of the clip on the player; the previous clip's
// load is released once the new clip is on the player. The music is App::Music; without one the
// music calls are skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/Handles.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/video/VideoPlayer.h"

namespace korvo {

class UIVideoPlayer : public engine::Component {
 public:
  static constexpr std::string_view kStartLog = "--->>>  开始播放";
  static constexpr std::string_view kEndLog = "--->>>  播放结束";

  std::function<void()> OnStartPaly;
  std::function<void()> OnEndPlay;
  engine::Ref<video::VideoPlayer> videoPlayer;

  void PlayVideo(const std::string& assName);
  bool IsPlaying() const;

 protected:
  void OnFirstEnable() override;
  void OnDisable() override;

 private:
  engine::Routine playAsync(std::string path);
  void Started();
  void Ended();

  uint64_t request_ = 0;  // the latest load asked for; earlier ones are dropped on arrival
  engine::Subscription startedSub_;
  engine::Subscription endSub_;
};

}  // namespace korvo
