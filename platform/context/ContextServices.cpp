// Creating and destroying the services of a context. Built into korvo_context, above every
// platform layer, since the context owns services of all of them.
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Context.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Timers.h"
#include "platform/net/CurlMulti.h"

// The factories live beside the state they create.
namespace engine::detail {
Owned<TimeState> NewTimeState();
Owned<ConsoleState> NewConsoleState();
Owned<AppState> NewAppState();
Owned<DeviceState> NewDeviceState();
Owned<RandomState> NewRandomState();
Owned<PrefsState> NewPrefsState();
Owned<TypeRegistryState> NewTypeRegistryState();
Owned<World> NewWorld();
Owned<SchedulerState> NewSchedulerState();
Owned<TimerState> NewTimerState();
Owned<EngineState> NewEngineState();
Owned<FrameServicesState> NewFrameServicesState();
Owned<GuiState> NewGuiState();
Owned<InputState> NewInputState();
}  // namespace engine::detail
namespace ui::detail {
engine::Owned<EventSystemState> NewEventSystemState();
}
namespace sdk::detail {
engine::Owned<SdkState> NewSdkState();
}
namespace assets::detail {
engine::Owned<AssetSystemState> NewAssetSystemState();
}
namespace net {
engine::Owned<WebSocketHub> NewWebSocketHub();
}
namespace video::detail {
engine::Owned<VideoState> NewVideoState();
}

namespace engine {

Context::Context()
    : activation_(this),
      mainThread_(std::this_thread::get_id()),
      time_(detail::NewTimeState()),
      console_(detail::NewConsoleState()),
      application_(detail::NewAppState()),
      device_(detail::NewDeviceState()),
      random_(detail::NewRandomState()),
      prefs_(detail::NewPrefsState()),
      types_(detail::NewTypeRegistryState()),
      world_(detail::NewWorld()),
      routines_(detail::NewSchedulerState()),
      timers_(detail::NewTimerState()),
      engine_(detail::NewEngineState()),
      frameServices_(detail::NewFrameServicesState()),
      gui_(detail::NewGuiState()),
      input_(detail::NewInputState()),
      http_(MakeOwned(new net::CurlMulti)),
      uiEvents_(ui::detail::NewEventSystemState()),
      sdk_(sdk::detail::NewSdkState()),
      assets_(assets::detail::NewAssetSystemState()),
      renderer_(nullptr, nullptr),
      fonts_(nullptr, nullptr),
      audio_(nullptr, nullptr),
      webSockets_(net::NewWebSocketHub()),
      video_(video::detail::NewVideoState()) {
  TypeRegistry::ReplayRegistrations();
}

void Context::DestroyWorld() {
  SceneManager::DestroyAll();
  RoutineScheduler::StopAll();
  Timers::DropAll();
  detail::Lifecycle::ResetQueues();
}

Context::~Context() {
  // Scenes and components first, with their hooks, while every service is still there. Then
  // the statics of game classes (their pools release asset handles while packages exist).
  // Ending the asset operations runs completion subscribers, which may build objects again.
  DestroyWorld();
  RunShutdownHooks();
  assets::AssetSystem::Destroy();
  DestroyWorld();
  // Once more: those subscribers may have set class statics or created slots again.
  DestroySlots();
  ShutdownHooks::RunAll();
  DestroySlots();  // any a reset looked up
  // The members go now, in reverse order of their declaration.
}

}  // namespace engine
