/*
 * Connects UI events to interface sounds: each component subscribes in OnCreate and keeps the
 * subscription as a member. App::Music is asked at every event rather than once, so the player may
 * appear or go after the component was created.
 */
#include "core/SoundTools.h"

#include "core/App.h"
#include "core/Music.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"

namespace korvo {

void SoundButtonTool::OnCreate() {
  if (auto* button = GetComponent<ui::Button>())
    click_ = button->onClick.Subscribe([this] { OnClick(); });
}

void SoundButtonTool::OnClick() {
  Music* music = App::Music();
  if (music && clickSound == ButtonClickSound::Normal) music->PlaySound(kClickSoundId, false);
}

void SoundToggleTool::OnCreate() {
  auto* toggle = GetComponent<ui::Toggle>();
  if (!toggle || !toggle->group()) return;  // toggles outside a group get no sound
  valueChanged_ = toggle->onValueChanged.Subscribe([](bool on) {
    // Switching within a group can also report a toggle turning off; that stays silent.
    if (!on) return;
    if (Music* music = App::Music()) music->PlaySound(kToggleOnSoundId, false);
  });
}

void SoundButtonTool::RegisterTypes() {
  // One lookup covers both types, since they are registered together.
  if (engine::TypeRegistry::Find("SoundButtonTool")) return;
  engine::TypeRegistry::Register<SoundButtonTool>("SoundButtonTool")
      .Field("clickSound", &SoundButtonTool::clickSound);
  engine::TypeRegistry::Register<SoundToggleTool>("SoundToggleTool");
}

namespace {
const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&SoundButtonTool::RegisterTypes), true);
}

}  // namespace korvo
