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
  // The current context's (its slot): a new context starts uninitialised and without pools.
  static bool& _isInitialize();
  static engine::Ref<engine::SceneObject>& _driver();
  static std::vector<std::shared_ptr<Spawner>>& _spawners();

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
};

}  // namespace korvo
