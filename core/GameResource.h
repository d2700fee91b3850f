#pragma once
// Asset access for the services, the HUD, the UI and the game logic. Locations are built from a
// short path and a category (ResPath). Each form of load has a fixed owner of its load handle:
//   LoadRes          released at once in the TextAsset category, otherwise kept for the run;
//   LoadResAsync     the caller (usually through an AssetLoadHandleCtrl);
//   LoadPrefab       the new instance's AssetLoadHandleCtrl;
//   LoadSpriteAsync  the target object's AssetLoadHandleCtrl (one handle per object);
//   LoadSceneAsync   the asset system;
//   Spawn_AudioClip  the clip cache, for the run.
// LoadPrefab, LoadSpriteAsync and Spawn_AudioClip load from the asset system's default package
// and wait on Root, so they need Init first. Everything runs on the main thread.
//
// Images: LoadSpriteAsync's assets are textures (assets::Texture2D) by default; the callback
// puts the texture onto the object's image (ui::Image) or whatever shows it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/AssetLoadHandleCtrl.h"
#include "core/MatchMode.h"
#include "core/Spawner.h"
#include "core/Task.h"
#include "core/UniPoolingDriver.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Handles.h"
#include "platform/assets/Package.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korvo {

class GameResource {
 public:
  // Root of every downloaded asset in the package.
  static constexpr std::string_view kResRoot = "Assets/HotUpdateResources/";
  static constexpr std::string_view kMainPackage = "Main";

  // Full location of `path` in category `mode`. A path that already holds a full location loses
  // its root and its old category folder first (except with AutoMatch), so it can be re-filed.
  static std::string ResPath(std::string_view path, MatchMode mode);

  // The component every asynchronous load of this class waits on (the pool driver); empty
  // before Init.
  // Kept with the clips and the spawner in the current context's slot.
  static engine::Ref<UniPoolingDriver>& Root();
  // Clips of Spawn_AudioClip by cache key; entries stay for the run.
  static std::unordered_map<std::string, std::shared_ptr<assets::AudioClip>>& m_audioClips();

  // The template-pool spawner of Init's package; nullptr before Init.
  static const std::shared_ptr<Spawner>& SpawnerMain() { return s_spawnerMain(); }

  // Creates the pool driver (Root) and the spawner of `package`. Runs once, after the package
  // is initialised: a second call throws InvalidOperation, so does a missing or uninitialised
  // package.
  static void Init(std::string_view package = kMainPackage);

  // Synchronous load from `package`: the asset as T, or nullptr (load failed, asset of another
  // type, unknown package). In the TextAsset category the handle is released at once; in every
  // other one the asset stays loaded for the run.
  template <class T>
  static std::shared_ptr<T> LoadRes(std::string_view path, MatchMode mode = MatchMode::AutoMatch,
                                    std::string_view package = kMainPackage) {
    return std::dynamic_pointer_cast<T>(LoadResAsset(path, mode, package, FilterOf<T>()));
  }

  // Untyped asynchronous load from `package`; the caller owns (and releases) the handle. An
  // unknown package gives a failed handle.
  static std::shared_ptr<assets::AssetHandle> LoadResAsync(std::string_view path,
                                                           MatchMode mode = MatchMode::AutoMatch,
                                                           std::string_view package = kMainPackage);

  // A new instance of the template at `path` (at the template's own placement, at the scene
  // root), holding its load handle in an AssetLoadHandleCtrl. T is engine::SceneObject or a
  // component type looked up on the instance's root object. The task fails with the load's or
  // the instantiation's error (the handle is released then); an instance without a T stays in
  // the scene, holding its handle, and the result is empty. `package` is ignored: the default
  // package is used.
  template <class T = engine::SceneObject>
  static Task<engine::Ref<T>> LoadPrefab(std::string_view path,
                                         MatchMode mode = MatchMode::AutoMatch,
                                         std::string_view package = kMainPackage);

  // Loads the asset at `path` for `obj` and calls `callback` with it; obj's AssetLoadHandleCtrl
  // holds the handle, so obj holds at most one handle through this call. When obj already holds
  // the handle of this location, nothing is loaded: `callback` runs at once (or when that handle
  // completes, with nullptr when it failed) and the task is done at once. Otherwise the new
  // handle replaces (and releases) the held one once it has loaded (the AssetLoadHandleCtrl is
  // added then, if obj has none), then `callback` runs, then the task completes. Overlapping
  // requests onto one object: the most recent one wins; an older one completing after it is
  // dropped. A failed load, a destroyed obj or a dropped completion calls nothing, changes
  // nothing on obj and releases its handle. `package` is ignored: the default package is used.
  template <class T = assets::Texture2D>
  static Task<> LoadSpriteAsync(engine::SceneObject& obj, std::string_view path,
                                std::function<void(std::shared_ptr<T>)> callback,
                                MatchMode mode = MatchMode::AutoMatch,
                                std::string_view package = kMainPackage) {
    (void)package;
    std::function<void(std::shared_ptr<assets::Asset>)> deliver;
    if (callback) {
      deliver = [callback = std::move(callback)](std::shared_ptr<assets::Asset> asset) {
        callback(std::dynamic_pointer_cast<T>(std::move(asset)));
      };
    }
    return LoadSpriteAsset(obj, path, FilterOf<T>(), std::move(deliver), mode);
  }

  // Loads the scene at ResPath(path, Scene) from `package`, replacing the loaded scenes. When
  // the load has finished, successfully or not: with `bUnloadAssets` the unused assets of "Main"
  // are unloaded first, then `callback` gets whether the scene was loaded.
  static std::shared_ptr<assets::SceneHandle> LoadSceneAsync(
      std::string_view path, bool bUnloadAssets = false,
      std::function<void(bool succeeded)> callback = {}, std::string_view package = kMainPackage);

  // Unloads the package's assets that no handle holds and logs the time taken and the memory
  // the process has allocated before and after, in megabytes of 1,000,000 bytes.
  static void UnloadUnusedAssets(std::string_view package = kMainPackage);

  // The clip "Audio/<name>" of the Other category (".wav" appended to a name without any "."),
  // loaded once per name and cached for the run; a null clip (not cached) when it cannot load.
  static Task<std::shared_ptr<assets::AudioClip>> Spawn_AudioClip(std::string_view name);

  // Destroys the pools and the driver and forgets Root, SpawnerMain and the clip cache (whose
  // handles are released), so Init can run again. For tests and process shutdown.
  static void Shutdown();

 private:
  using KindFilter = assets::Package::KindFilter;

  template <class T>
  static constexpr KindFilter FilterOf() {
    if constexpr (requires { &T::AcceptsKind; }) {
      return &T::AcceptsKind;
    } else {
      return nullptr;
    }
  }

  static std::shared_ptr<assets::Asset> LoadResAsset(std::string_view path, MatchMode mode,
                                                     std::string_view package, KindFilter filter);
  static Task<engine::Ref<engine::SceneObject>> LoadPrefabObject(std::string_view path,
                                                                 MatchMode mode);
  static Task<> LoadSpriteAsset(engine::SceneObject& obj, std::string_view path, KindFilter filter,
                                std::function<void(std::shared_ptr<assets::Asset>)> deliver,
                                MatchMode mode);

  static std::shared_ptr<Spawner>& s_spawnerMain();
};

template <class T>
Task<engine::Ref<T>> GameResource::LoadPrefab(std::string_view path, MatchMode mode,
                                              std::string_view package) {
  (void)package;
  Task<engine::Ref<engine::SceneObject>> loaded = LoadPrefabObject(path, mode);
  if constexpr (std::is_same_v<T, engine::SceneObject>) {
    return loaded;
  } else {
    TaskSource<engine::Ref<T>> source;
    loaded.OnCompleted([loaded, source] {
      if (loaded.IsFaulted()) return source.SetError(loaded.Error());
      engine::SceneObject* instance = loaded.Result().Get();
      T* component = instance ? instance->GetComponent<T>() : nullptr;
      source.SetResult(engine::Ref<T>(component));
    });
    return source.GetTask();
  }
}

}  // namespace korvo
