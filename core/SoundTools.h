#pragma once
// Click sounds of the UI: SoundButtonTool plays the button click (sound 201001) when its
// object's button is clicked and its clickSound is Normal; SoundToggleTool plays sound 201005
// when its object's toggle, which must belong to a toggle group, turns on. Both play through
// App::Music and are silent without one.

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace korvo {

enum class ButtonClickSound : int32_t { Normal = 0, Close = 1 };

class SoundButtonTool : public engine::Component {
 public:
  static constexpr int32_t kClickSoundId = 201001;

  SoundButtonTool() = default;
  SoundButtonTool(const SoundButtonTool& o) : engine::Component(o), clickSound(o.clickSound) {}

  ButtonClickSound clickSound = ButtonClickSound::Normal;

  // Registers "SoundButtonTool" and "SoundToggleTool"; idempotent.
  static void RegisterTypes();

 protected:
  void OnCreate() override;

 private:
  void OnClick();
  engine::Subscription click_;
};

class SoundToggleTool : public engine::Component {
 public:
  static constexpr int32_t kToggleOnSoundId = 201005;

  SoundToggleTool() = default;
  SoundToggleTool(const SoundToggleTool& o) : engine::Component(o) {}

 protected:
  void OnCreate() override;

 private:
  engine::Subscription valueChanged_;
};

}  // namespace korvo
