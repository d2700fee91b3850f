#pragma once
// Base of the system's scene components and of the game logic's components: maps the engine's
// lifecycle onto Init / Run / Loop / End and optionally throttles Loop to a real-time period.

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Context.h"

namespace korvo {

class BaseBehaviour : public engine::Component {
 public:
  // Set once by the boot flow when the asset update has succeeded; cleared only when the
  // engine context ends.
  static inline bool GAME_INIT_FLAGE = false;

  bool FrameMode = true;  // true: Loop every frame; false: throttled by Frequency
  int32_t Frequency = 1;  // minimum milliseconds of real time between two Loop calls

  virtual void Init() {}
  virtual void Run() {}
  virtual void Loop() {}
  virtual void End() {}

  void SetActive(bool b);

  // Registers "BaseBehaviour" and its authored fields (FrameMode, Frequency); idempotent.
  // Derived types call .Inherit<korvo::BaseBehaviour>() on their own registration.
  static void RegisterType();

 private:
  static void ResetStatics() { GAME_INIT_FLAGE = false; }
  static inline const bool resetRegistered_ = engine::ShutdownHooks::Register(&ResetStatics);

 protected:
  void OnCreate() final;
  void OnFirstEnable() final;
  void OnFrame() final;
  void OnDestroyed() final;

 private:
  float m_lastUpdateTime = 0;
};

}  // namespace korvo
