#include "core/GameResource.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro and Clang through __has_feature. The feature
// test sits in its own nested #if because a preprocessor without __has_feature could not parse the
// call.
#define KORVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVO_ASAN 1
#endif
#endif
#ifndef KORVO_ASAN
#define KORVO_ASAN 0
#endif
#if KORVO_ASAN
#include <cstddef>
// The sanitizer runtime's own count (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "core/GameLog.h"
#include "core/MethodExtensionForKorvo.h"
#include "core/PoolBehaviour.h"
#include "core/UniPooling.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/Handles.h"
#include "platform/engine/Context.h"
#include "platform/engine/Routine.h"

namespace korvo {

namespace {

// Indexed by mode - 2. Animation's folder is "Controller".
constexpr std::array<std::string_view, 8> kPrefixes = {
    "Assets/HotUpdateResources/Controller/",
    "Assets/HotUpdateResources/Material/",
    "Assets/HotUpdateResources/Prefab/",
    "Assets/HotUpdateResources/Scene/",
    "Assets/HotUpdateResources/ScriptableObject/",
    "Assets/HotUpdateResources/TextAsset/",
    "Assets/HotUpdateResources/UI/",
    "Assets/HotUpdateResources/Other/",
};

constexpr const char* kNotInitialized = "GameResource is not initialized.";
constexpr const char* kStopped = "The load was stopped before it finished.";

// What the class keeps for one run; it goes with the engine context (after its objects and
// before its packages, so the handles go back while the packages exist).
struct GameResourceSlot {
  engine::Ref<UniPoolingDriver> root;
  std::unordered_map<std::string, std::shared_ptr<assets::AudioClip>> audioClips;
  std::shared_ptr<Spawner> spawnerMain;
  // Handles kept for the run (the clip cache's, LoadRes's outside the TextAsset category),
  // dropped only by Shutdown.
  std::vector<std::shared_ptr<assets::AssetHandle>> keptHandles;
  uint64_t requests = 0;

  // In Shutdown's order: the handles go last.
  ~GameResourceSlot() {
    root.Reset();
    spawnerMain.reset();
    audioClips.clear();
    keptHandles.clear();
  }
};

GameResourceSlot& State() {
  return engine::Context::Current().Slot<GameResourceSlot>();
}

std::vector<std::shared_ptr<assets::AssetHandle>>& KeptHandles() {
  return State().keptHandles;
}

uint64_t& RequestCounter() {
  return State().requests;
}

// Lets LoadResAsync report an unknown package through a handle that has already failed.
std::shared_ptr<assets::AssetHandle> FailedHandle(std::string location, std::string error) {
  auto entry = std::make_shared<assets::AssetEntry>();
  entry->location = std::move(location);
  entry->Complete(assets::OperationStatus::Failed, std::move(error));
  return std::make_shared<assets::AssetHandle>(entry);
}

// Routine parameters live in the routine's frame, so this guard and the handle also go when the
// routine is destroyed before it finishes (Root destroyed, engine reset): the task fails and the
// handle's reference goes with it, rather than a task that never completes.
template <class T>
struct TaskGuard {
  // Copies of a source act on the same task: the loaders give one copy to the guard and call
  // GetTask on their own.
  TaskSource<T> source;
  // Cleared in a moved-from guard. Otherwise the temporary passed to a routine would fail the task
  // when it dies, while the routine's own guard is still waiting for the load.
  bool owner = true;
  explicit TaskGuard(TaskSource<T> s) : source(std::move(s)) {}
  TaskGuard(TaskGuard&& o) noexcept : source(o.source), owner(std::exchange(o.owner, false)) {}
  TaskGuard& operator=(TaskGuard&&) = delete;
  ~TaskGuard() {
    // A task that already has its result or error is left as it is.
    if (owner && !source.IsDone()) source.SetError(kStopped);
  }
};

// The bytes the process has allocated and not yet freed: the allocator's own count (under the
// address sanitizer, which replaces malloc), else malloc's, arenas and mapped blocks alike.
int64_t AllocatedBytes() {
#if KORVO_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  // The fields of mallinfo2 are size_t, while those of the older mallinfo are int and wrap on
  // large heaps.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

bool StartOnRoot(engine::Routine routine) {
  UniPoolingDriver* root = GameResource::Root().Get();
  if (!root) return false;
  return static_cast<bool>(root->StartRoutine(std::move(routine)));
}

engine::Routine PrefabRoutine(TaskGuard<engine::Ref<engine::SceneObject>> task,
                              std::shared_ptr<assets::AssetHandle> load, std::string location) {
  co_await load;
  if (load->Status() != assets::OperationStatus::Succeed) {
    task.source.SetError(load->LastError());
    co_return;
  }
  auto operation = load->InstantiateSync();
  engine::SceneObject* instance = operation->Result();
  if (operation->Status() != assets::OperationStatus::Succeed || !instance) {
    task.source.SetError(operation->Error());
    co_return;
  }
  auto& ctrl = MethodExtensionForKorvo::GetOrAddComponent<AssetLoadHandleCtrl>(*instance);
  ctrl.SetHanler(location, std::move(load));
  task.source.SetResult(engine::Ref<engine::SceneObject>(instance));
}

engine::Routine SpriteRoutine(TaskGuard<void> task, std::shared_ptr<assets::AssetHandle> load,
                              engine::Ref<engine::SceneObject> obj, std::string location,
                              uint64_t request,
                              std::function<void(std::shared_ptr<assets::Asset>)> deliver) {
  co_await load;
  engine::SceneObject* target = obj.Get();
  if (target && target->destroyPending()) target = nullptr;
  AssetLoadHandleCtrl* held = target ? target->GetComponent<AssetLoadHandleCtrl>() : nullptr;
  // Superseded by a later request onto the same object (one started while it had the component,
  // or one that completed first): dropped.
  bool latest = !held || held->m_LatestRequest <= request;
  if (load->Status() == assets::OperationStatus::Succeed && target && latest) {
    auto& ctrl = MethodExtensionForKorvo::GetOrAddComponent<AssetLoadHandleCtrl>(*target);
    ctrl.m_LatestRequest = request;
    ctrl.ReleaseHandle();
    std::shared_ptr<assets::AssetHandle> handle = std::move(load);
    ctrl.SetHanler(location, handle);
    if (deliver) deliver(handle->AssetObject());
  }
  task.source.SetResult();
}

engine::Routine AudioRoutine(TaskGuard<std::shared_ptr<assets::AudioClip>> task,
                             std::shared_ptr<assets::AssetHandle> load, std::string key) {
  co_await load;
  auto clip = load->GetAssetObject<assets::AudioClip>();
  if (!clip) {
    task.source.SetResult(nullptr);
    co_return;
  }
  // Two loads of one name overlapped: the first to finish filled the cache, this handle goes.
  if (GameResource::m_audioClips().count(key)) {
    task.source.SetResult(clip);
    co_return;
  }
  GameResource::m_audioClips().emplace(key, clip);
  KeptHandles().push_back(std::move(load));
  task.source.SetResult(clip);
}

}  // namespace

std::string GameResource::ResPath(std::string_view path, MatchMode mode) {
  std::string result(path);
  // A path that already contains the root is cut back to its bare name, so that the folder of the
  // requested mode can go in front. AutoMatch leaves the path untouched.
  if (mode != MatchMode::AutoMatch && result.find(kResRoot) != std::string::npos) {
    std::string stripped;
    size_t from = 0;
    for (size_t at; (at = result.find(kResRoot, from)) != std::string::npos;
         from = at + kResRoot.size()) {
      stripped.append(result, from, at - from);
    }
    stripped.append(result, from, std::string::npos);
    // The first segment left is taken for the kind folder: "Prefab/Units/Hero" becomes
    // "Units/Hero", and mode 4 then puts the Prefab folder back through index 2. A remainder
    // without a slash stays whole.
    size_t slash = stripped.find('/');
    if (slash != std::string::npos) stripped.erase(0, slash + 1);
    result = std::move(stripped);
  }
  const auto value = static_cast<int32_t>(mode);
  // Only these values have an entry in kPrefixes; with another mode the path is returned without a
  // prefix.
  if (value >= 2 && value <= 9) {
    return std::string(kPrefixes[static_cast<size_t>(value - 2)]) + result;
  }
  return result;
}

void GameResource::Init(std::string_view package) {
  AssetLoadHandleCtrl::RegisterType();
  PoolBehaviour::RegisterType();
  UniPoolingDriver::RegisterType();
  Root() = UniPooling::Initalize();
  s_spawnerMain() = UniPooling::CreateSpawner(package);
}

engine::Ref<UniPoolingDriver>& GameResource::Root() {
  return State().root;
}

std::unordered_map<std::string, std::shared_ptr<assets::AudioClip>>& GameResource::m_audioClips() {
  return State().audioClips;
}

std::shared_ptr<Spawner>& GameResource::s_spawnerMain() {
  return State().spawnerMain;
}

void GameResource::Shutdown() {
  UniPooling::Destroy();
  Root().Reset();
  s_spawnerMain().reset();
  m_audioClips().clear();
  auto handles = std::move(KeptHandles());
  KeptHandles().clear();
  handles.clear();
}

std::shared_ptr<assets::Asset> GameResource::LoadResAsset(std::string_view path, MatchMode mode,
                                                          std::string_view package,
                                                          KindFilter filter) {
  assets::Package* pkg = assets::AssetSystem::GetPackage(package);
  if (!pkg) return nullptr;
  auto handle = pkg->LoadAssetSync(ResPath(path, mode), filter);
  std::shared_ptr<assets::Asset> asset = handle->AssetObject();
  // Text is read at once and kept by nobody, and a failed load holds nothing worth keeping: their
  // handles go here. Anything else stays loaded for the run.
  if (mode != MatchMode::TextAsset && asset) KeptHandles().push_back(std::move(handle));
  return asset;
}

// An unknown package gives a failed handle with the location and a message, not null as in
// LoadResAsset. The handle belongs to the caller; nothing here keeps or releases it.
std::shared_ptr<assets::AssetHandle> GameResource::LoadResAsync(std::string_view path,
                                                                MatchMode mode,
                                                                std::string_view package) {
  std::string location = ResPath(path, mode);
  assets::Package* pkg = assets::AssetSystem::GetPackage(package);
  if (!pkg)
    return FailedHandle(std::move(location), "Not found asset package : " + std::string(package));
  return pkg->LoadAssetAsync(location);
}

Task<engine::Ref<engine::SceneObject>> GameResource::LoadPrefabObject(std::string_view path,
                                                                      MatchMode mode) {
  using Result = engine::Ref<engine::SceneObject>;
  if (!Root()) {
    GameLog::Error(kNotInitialized);
    return Task<Result>::FromError(kNotInitialized);
  }
  std::string location = ResPath(path, mode);
  TaskSource<Result> source;
  auto handle = assets::AssetSystem::LoadAssetAsync<assets::TemplateAsset>(location);
  StartOnRoot(PrefabRoutine(TaskGuard<Result>(source), std::move(handle), location));
  return source.GetTask();
}

Task<> GameResource::LoadSpriteAsset(engine::SceneObject& obj, std::string_view path,
                                     KindFilter filter,
                                     std::function<void(std::shared_ptr<assets::Asset>)> deliver,
                                     MatchMode mode) {
  std::string location = ResPath(path, mode);
  uint64_t request = ++RequestCounter();
  AssetLoadHandleCtrl* held = obj.GetComponent<AssetLoadHandleCtrl>();
  if (held && held->GetPath() == location && held->GetHandle()) {
    held->m_LatestRequest = request;
    const auto& handle = held->GetHandle();
    if (handle->Status() == assets::OperationStatus::Succeed) {
      if (deliver) deliver(handle->AssetObject());
    } else if (deliver) {
      // A held handle that fails delivers its (absent) asset: nullptr.
      handle->AddCompleted([deliver](assets::AssetHandle& h) { deliver(h.AssetObject()); });
    }
    return Task<>::FromResult();
  }
  if (!Root()) {
    GameLog::Error(kNotInitialized);
    return Task<>::FromError(kNotInitialized);
  }
  // The component comes with the first successful load; until then the request numbers order
  // the completions.
  if (held) held->m_LatestRequest = request;
  TaskSource<> source;
  auto handle = assets::AssetSystem::LoadAssetAsync(location, filter);
  StartOnRoot(SpriteRoutine(TaskGuard<void>(source), std::move(handle),
                            engine::Ref<engine::SceneObject>(obj), location, request,
                            std::move(deliver)));
  return source.GetTask();
}

std::shared_ptr<assets::SceneHandle> GameResource::LoadSceneAsync(
    std::string_view path, bool bUnloadAssets, std::function<void(bool)> callback,
    std::string_view package) {
  std::string location = ResPath(path, MatchMode::Scene);
  assets::Package* pkg = assets::AssetSystem::GetPackage(package);
  auto handle =
      pkg ? pkg->LoadSceneAsync(location, assets::SceneLoadMode::Single, false, 100)
          : assets::SceneHandle::Failed("Not found asset package : " + std::string(package));
  handle->AddCompleted([bUnloadAssets, callback](assets::AsyncOperation& op) {
    // Runs after a failed load as well, and before the callback, so the callback sees the state
    // after unloading.
    if (bUnloadAssets) UnloadUnusedAssets(kMainPackage);
    if (callback) callback(op.Status() == assets::OperationStatus::Succeed);
  });
  return handle;
}

void GameResource::UnloadUnusedAssets(std::string_view package) {
  assets::Package* pkg = assets::AssetSystem::GetPackage(package);
  if (!pkg) return;
  const int64_t before = AllocatedBytes();
  // The steady clock is not affected by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  pkg->UnloadUnusedAssets();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  // Memory is owned by shared pointers: nothing is left for a collection pass to free.
  const int64_t after = AllocatedBytes();
  // Decimal megabytes, each figure truncated on its own: 250,100,000 bytes before and 248,900,000
  // after print as "250 -> 248" but "delete:1". The count covers the whole process, so allocations
  // made elsewhere meanwhile can turn the difference negative.
  constexpr int64_t kMb = 1000000;
  GameLog::Log("UnloadUnusedAssets time:" + std::to_string(static_cast<int64_t>(elapsed)) +
               "ms mem:" + std::to_string(before / kMb) + " -> " + std::to_string(after / kMb) +
               " delete:" + std::to_string((before - after) / kMb));
}

Task<std::shared_ptr<assets::AudioClip>> GameResource::Spawn_AudioClip(std::string_view name) {
  using Result = std::shared_ptr<assets::AudioClip>;
  std::string key(name);
  if (key.find('.') == std::string::npos) key += ".wav";
  if (auto it = m_audioClips().find(key); it != m_audioClips().end())
    return Task<Result>::FromResult(it->second);
  if (!Root()) {
    GameLog::Error(kNotInitialized);
    return Task<Result>::FromError(kNotInitialized);
  }
  TaskSource<Result> source;
  auto handle = assets::AssetSystem::LoadAssetAsync<assets::AudioClip>(
      ResPath("Audio/" + key, MatchMode::Other));
  StartOnRoot(AudioRoutine(TaskGuard<Result>(source), std::move(handle), key));
  return source.GetTask();
}

}  // namespace korvo
