#pragma once
// One engine context: every platform service of a running game, created and destroyed in one
// place. The static facades (Console::Error, Time::deltaTime, SceneManager::LoadScene,
// assets::AssetSystem::..., ui::EventSystem::..., sdk::EventJournal::...) forward to the
// current context, which is the most recently created one still alive.
//
//   engine::Context context;   // services up, in the order of the members below
//   ...                        // boot, frames, tests
//   // end of scope: scenes and components go first (their hooks run while every service is
//   // still there), then routines and timers, then the shutdown hooks and the slots, then the
//   // asset system's pending operations end, then the services go in reverse order.
//
// Threading: the engine is single-threaded. Everything here runs on the thread that created the
// context, except the asset system's transfer writers and the file cache's flush, which run on
// their own threads and touch no engine API (they hand results back through their own queues,
// drained on the main thread). Debug builds check this at the entry points of the world (scene
// objects, routines, timers, scene manager). No service locks for another thread.
//
// What stays process-wide (each is marked where it lives): loaded module images (a module
// dlopen'ed once stays, and its registration function is replayed into every later context),
// libcurl's global initialisation, the module metadata table, the asset transfer tuning
// (assets::TransferLoop::Settings: set by tools and tests before a run creates its context).
// A lazily created instance of the shell (a manager, a table, a renderer of the HUD) lives in the
// context: Slot<T>() creates it on first use and the context destroys its slots in reverse
// creation order when it ends, right after its own shutdown hooks and before the process-wide
// ShutdownHooks (again after the asset system's last callbacks, should they create one anew).
// ShutdownHooks::Register is only for plain values that depend on no other object (a flag, a
// default, a cached text): every context runs those resets when it ends.
//
// Adding a subsystem (renderer, fonts, audio, video, WebSocket client): declare its state type
// below, add an Owned<> member at its place in the dependency order (after what it uses), create
// it in Context::Context (platform/context/ContextServices.cpp) and give its facade an accessor
// here. Nothing else changes: destruction order follows from the member order.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace engine {
namespace detail {
struct TimeState;
struct ConsoleState;
struct AppState;
struct DeviceState;
struct RandomState;
struct PrefsState;
struct TypeRegistryState;
struct World;
struct SchedulerState;
struct TimerState;
struct EngineState;
struct FrameServicesState;
struct GuiState;
struct InputState;
}  // namespace detail
}  // namespace engine
namespace net {
class CurlMulti;
class WebSocketHub;
}  // namespace net
namespace ui::detail {
struct EventSystemState;
}
namespace sdk::detail {
struct SdkState;
}
namespace assets::detail {
struct AssetSystemState;
}
namespace render {
class Renderer;
}
namespace text {
class FontLibrary;
}
namespace audio {
class AudioSystem;
}
namespace video::detail {
struct VideoState;
}

namespace engine {

// A service state with the deleter of the file that defines it, so this header needs none of
// their definitions.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

template <class T>
Owned<T> MakeOwned(T* p) {
  return Owned<T>(p, [](T* q) { delete q; });
}

class Context {
 public:
  // Becomes the current context; the previous one (if any) is current again when this one ends.
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The current context; aborts with a message when none is alive (a program bug).
  static Context& Current();
  static Context* CurrentIfAny();

  // Runs `hook` when the context ends, after the world is gone and before the services go
  // (last added runs first), ahead of the slots and the process-wide ShutdownHooks.
  void AddShutdownHook(std::function<void()> hook);

  // This context's instance of T, default-constructed on first use (T may befriend
  // engine::Context to keep its constructor private). Slots go in reverse creation order when
  // the context ends (see the header comment); one created while they go is destroyed too.
  // Main thread only.
  template <class T>
  T& Slot() {
    const void* key = &slotKey<T>;
    for (SlotEntry& e : slots_)
      if (e.key == key) return *static_cast<T*>(e.object);
    T* object = new T();
    slots_.push_back({key, object, [](void* p) { delete static_cast<T*>(p); }});
    return *object;
  }
  // The instance of T when one was created, else null; creates nothing.
  template <class T>
  T* SlotIfCreated() {
    for (SlotEntry& e : slots_)
      if (e.key == &slotKey<T>) return static_cast<T*>(e.object);
    return nullptr;
  }

  // True on the thread that created the context.
  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Service states, for the facades (each defined in the service's own source file).
  detail::TimeState& time() { return *time_; }
  detail::ConsoleState& console() { return *console_; }
  detail::AppState& application() { return *application_; }
  detail::DeviceState& device() { return *device_; }
  detail::RandomState& random() { return *random_; }
  detail::PrefsState& prefs() { return *prefs_; }
  detail::TypeRegistryState& types() { return *types_; }
  detail::World& world() { return *world_; }
  detail::SchedulerState& routines() { return *routines_; }
  detail::TimerState& timers() { return *timers_; }
  detail::EngineState& engine() { return *engine_; }
  detail::FrameServicesState& frameServices() { return *frameServices_; }
  detail::GuiState& gui() { return *gui_; }
  detail::InputState& input() { return *input_; }
  net::CurlMulti& http() { return *http_; }
  ui::detail::EventSystemState& uiEvents() { return *uiEvents_; }
  sdk::detail::SdkState& sdk() { return *sdk_; }
  assets::detail::AssetSystemState& assets() { return *assets_; }
  net::WebSocketHub& webSockets() { return *webSockets_; }
  video::detail::VideoState& video() { return *video_; }
  // Created on first use by their facades (render::Renderer::Current(),
  // text::FontLibrary::Current()): most contexts never draw, so none opens EGL or FreeType
  // unless asked. Empty until then.
  Owned<render::Renderer>& rendererSlot() { return renderer_; }
  Owned<text::FontLibrary>& fontsSlot() { return fonts_; }
  // Created on first use by audio::AudioSystem::Current(); it opens a device only when a sound
  // first plays.
  Owned<audio::AudioSystem>& audioSlot() { return audio_; }

 private:
  void DestroyWorld();
  void RunShutdownHooks();
  void DestroySlots();

  struct SlotEntry {
    const void* key;
    void* object;
    void (*destroy)(void*);
  };
  // One address per type, the key of its slot.
  template <class T>
  static inline const char slotKey = 0;

  // First member, so it is the last to go: the context is current from before its first
  // service is created until after its last one is destroyed.
  struct Activation {
    explicit Activation(Context* self);
    ~Activation();
    Context* previous;
  };

  Activation activation_;
  std::thread::id mainThread_;
  std::vector<std::function<void()>> shutdownHooks_;
  std::vector<SlotEntry> slots_;  // in creation order

  // Dependency order: each member may use those above it, while it is created, while it runs
  // and while it is destroyed.
  Owned<detail::TimeState> time_;                    // frame time, the injectable clock
  Owned<detail::ConsoleState> console_;              // log lines and sinks
  Owned<detail::AppState> application_;              // version, folders, platform facts
  Owned<detail::DeviceState> device_;                // device facts (the id override)
  Owned<detail::RandomState> random_;                // the seedable generator
  Owned<detail::PrefsState> prefs_;                  // stored preferences (SQLite)
  Owned<detail::TypeRegistryState> types_;           // component types by name
  Owned<detail::World> world_;                       // scenes, objects, lifecycle queues
  Owned<detail::SchedulerState> routines_;           // routines
  Owned<detail::TimerState> timers_;                 // Delay / Post
  Owned<detail::EngineState> engine_;                // frame hooks, quit, frame step
  Owned<detail::FrameServicesState> frameServices_;  // per-frame service updates
  Owned<detail::GuiState> gui_;                      // immediate-mode GUI
  Owned<detail::InputState> input_;                  // touches, buttons, axes
  Owned<net::CurlMulti> http_;                       // HTTP requests (a frame service)
  Owned<ui::detail::EventSystemState> uiEvents_;     // pointer routing
  Owned<sdk::detail::SdkState> sdk_;                 // SDK journal and services
  Owned<assets::detail::AssetSystemState> assets_;   // packages, operations, transfers
  Owned<render::Renderer> renderer_;                 // GL context and frame (lazy)
  Owned<text::FontLibrary> fonts_;                   // FreeType and loaded fonts (lazy)
  Owned<audio::AudioSystem> audio_;                  // OpenAL device and clip buffers (lazy)
  Owned<net::WebSocketHub> webSockets_;              // WebSocket I/O thread and events
  Owned<video::detail::VideoState> video_;           // video players (a frame service)

  static Context* current_;
};

// Process-wide list of resets for plain statics of game classes (values that depend on no other
// object; instances go in a Slot): a static registers its reset once (Register returns true,
// usable as a static initialiser) and every context runs all of them when it ends, so each
// context starts from the statics' first values.
class ShutdownHooks {
 public:
  static bool Register(void (*reset)());
  static void RunAll();  // called by ~Context
};

// Debug builds: a call from another thread than the context's is a program bug.
#ifndef NDEBUG
void AssertMainThread(const char* where);
#define KORVO_ASSERT_MAIN_THREAD(where) ::engine::AssertMainThread(where)
#else
#define KORVO_ASSERT_MAIN_THREAD(where) ((void)0)
#endif

}  // namespace engine
