/*
 * Forwards the engine's component callbacks to the overridable Init, Run, Loop and End, with Init
 * gated by a shared flag and Loop by an optional real-time period.
 */
#include "core/BaseBehaviour.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/TypeRegistry.h"

namespace korvo {

void BaseBehaviour::SetActive(bool b) {
  Object().SetActive(b);
}

void BaseBehaviour::OnCreate() {
  // The flag is read only here, so a component created while it is false skips Init but still gets
  // Run, Loop and End.
  if (GAME_INIT_FLAGE) Init();
}

void BaseBehaviour::OnFirstEnable() {
  Run();
}

void BaseBehaviour::OnFrame() {
  if (FrameMode) {
    Loop();
    return;
  }
  float t = engine::Time::realtimeSinceStartup();
  // With Frequency 50, 0.03 s elapsed gives 30 and returns; 0.06 s gives 60 and loops.
  if ((t - m_lastUpdateTime) * 1000.0f < static_cast<float>(Frequency)) return;
  m_lastUpdateTime = t;
  Loop();
}

void BaseBehaviour::OnDestroyed() {
  End();
}

void BaseBehaviour::RegisterType() {
  if (engine::TypeRegistry::Find<BaseBehaviour>()) return;
  engine::TypeRegistry::Register<BaseBehaviour>("BaseBehaviour")
      .Field("FrameMode", &BaseBehaviour::FrameMode)
      .Field("Frequency", &BaseBehaviour::Frequency);
}

namespace {
// Registered in every engine context as well, for documents that name the base type directly.
const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&BaseBehaviour::RegisterType), true);
}  // namespace

}  // namespace korvo
