#pragma once
// Pools of instances of object templates loaded from asset packages: one Spawner per package,
// all under the "[UniPooling]" object (kept across scene loads) whose driver ticks them every
// frame.

#include <memory>
#include <string_view>
#include <vector>

#include "core/Spawner.h"
#include "core/UniPoolingDriver.h"
#include "platform/engine/Context.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korvo {

class UniPooling {
 public:
  static inline bool _isInitialize = false;
  static inline engine::Ref<engine::SceneObject> _driver;
  static inline std::vector<std::shared_ptr<Spawner>> _spawners;

  // Creates "[UniPooling]" with its driver and returns the driver. Throws InvalidOperation
  // "UniPooling is initialized !" when already initialised.
  static engine::Ref<UniPoolingDriver> Initalize();
  // The package's spawner, created on first request. Throws InvalidOperation for a missing
  // package or one whose initialisation has not started or has failed, and before Initalize.
  static std::shared_ptr<Spawner> CreateSpawner(std::string_view packageName);
  // nullptr with the warning "Not found spawner : <name>" when there is none.
  static std::shared_ptr<Spawner> GetSpawner(std::string_view packageName);
  static bool HasSpawner(std::string_view packageName);
  // Ticks every spawner (while initialised).
  static void Update();
  // Destroys every pool and "[UniPooling]"; Initalize may run again afterwards.
  static void Destroy();

 private:
  // When the engine context ends (its objects are gone by then).
  static void ResetStatics() {
    _isInitialize = false;
    _driver.Reset();
    _spawners.clear();
  }
  static inline const bool resetRegistered_ = engine::ShutdownHooks::Register(&ResetStatics);
};

}  // namespace korvo
