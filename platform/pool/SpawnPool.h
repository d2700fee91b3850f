#pragma once
// The object-pool package: named spawn pools of reusable scene objects.
//
// A pool is a SpawnPool component on a root object of its own, named after the pool, holding one
// PrefabPool per template (keyed by the template object's name). Spawned instances are active
// and placed; despawned ones wait inactive under the pool's object. Each PrefabPool preloads its
// instances (at once, or spread over frames after a delay) and culls despawned instances above
// a threshold, a few per pass; both run in the pool's OnFrame on the engine's real-time clock
// (Time::RealtimeAsDouble, which tests step with a ManualClock).
//
// Pools are found by name among the live SpawnPool components, so a pool that its scene took
// down is simply gone; there is no registry to go stale. Templates are scene objects held by
// Ref: a template destroyed later only stops new instances (cached ones still spawn). Main
// thread only.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Document.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace pool {

class SpawnPool;

// The instances of one template, and their preload, limit and cull settings (the package's
// defaults below). Settings are read when the sub-pool is added and on every frame.
class PrefabPool {
 public:
  explicit PrefabPool(engine::SceneObject& prefab);
  PrefabPool(const PrefabPool&) = delete;
  PrefabPool& operator=(const PrefabPool&) = delete;

  int preloadAmount = 1;
  bool preloadTime = false;  // spread the preload over preloadFrames frames
  int preloadFrames = 2;
  float preloadDelay = 0;  // seconds after the sub-pool is added
  bool limitInstances = false;
  int limitAmount = 100;
  bool cullDespawned = false;
  int cullAbove = 50;    // despawned instances are culled while the total is above this
  float cullDelay = 60;  // seconds from going above the threshold to a pass, and between passes
  int cullMaxPerPass = 5;

  const std::string& prefabName() const { return name_; }
  engine::SceneObject* prefab() const { return prefab_.Get(); }
  size_t spawnedCount() const;
  size_t despawnedCount() const;
  size_t totalCount() const { return spawnedCount() + despawnedCount(); }
  // Every preload instance has been made (true at once without preloadTime).
  bool preloaded() const { return preloaded_; }

 private:
  friend class SpawnPool;

  void Prune();
  engine::SceneObject* NewInstance();
  void Preload(int count);
  void Tick(double now);

  engine::Ref<engine::SceneObject> prefab_;
  std::string name_;
  SpawnPool* pool_ = nullptr;
  std::vector<engine::Ref<engine::SceneObject>> spawned_;
  std::vector<engine::Ref<engine::SceneObject>> despawned_;  // oldest first
  bool preloaded_ = false;
  double preloadStart_ = 0;
  int preloadFramesDone_ = 0;
  double nextCull_ = -1;  // < 0: not above the threshold
};

class SpawnPool : public engine::Component {
 public:
  SpawnPool() = default;
  // A pool is not copied with its object: its instances belong to it alone.
  SpawnPool(const SpawnPool&) = delete;

  // A new pool on a new root object of the active scene named `name`.
  static SpawnPool& Create(std::string name);
  // The live pool of that name (the first one, if several share it), or nullptr.
  static SpawnPool* Find(std::string_view name);
  // Destroys the pool's object with its despawned instances (at the end of the frame); the
  // pool is no longer found from now on. False when there is none.
  static bool Destroy(std::string_view name);

  const std::string& poolName() const { return poolName_; }
  // Survive single scene loads (moves the pool's object to the keep-across-loads scene).
  void SetDontDestroyOnLoad(bool keep);
  bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }

  // Sub-pools that the caller registered as options, in order (the package only keeps it).
  std::vector<PrefabPool*> perPrefabPoolOptions;

  bool HasPrefabPool(std::string_view prefabName) const;
  PrefabPool* GetPrefabPool(std::string_view prefabName) const;
  // Adds a sub-pool and starts its preload. Null on refusal: no live template, or a sub-pool of
  // that name already exists (the given one is dropped).
  PrefabPool* CreatePrefabPool(std::unique_ptr<PrefabPool> prefabPool);
  // An inactive copy of a template document kept under the pool, usable as a template object
  // (documents from asset packages become scene objects this way). Null when malformed.
  engine::SceneObject* AddTemplate(const engine::Template& document);

  // Spawns an instance of `prefab` (making a sub-pool with the defaults when it has none) at
  // the template's own position and rotation, or at the given ones; under `parent`, or under
  // the pool's object. Null when the instance limit is reached or the template is gone.
  engine::Transform* Spawn(engine::SceneObject& prefab, engine::Transform* parent = nullptr);
  engine::Transform* Spawn(engine::SceneObject& prefab, engine::Vector3 position,
                           engine::Quaternion rotation, engine::Transform* parent = nullptr);
  // The same by template name; null when no sub-pool has that name.
  engine::Transform* Spawn(std::string_view prefabName, engine::Transform* parent = nullptr);
  engine::Transform* Spawn(std::string_view prefabName, engine::Vector3 position,
                           engine::Quaternion rotation, engine::Transform* parent = nullptr);
  // A component's object, returning the same component type on the instance.
  template <class T>
  T* SpawnComponent(T& prefabComponent, engine::Transform* parent = nullptr) {
    engine::Transform* t = Spawn(prefabComponent.Object(), parent);
    return t ? t->Object().template GetComponent<T>() : nullptr;
  }

  bool IsSpawned(const engine::Transform& instance) const;
  // Deactivates a spawned instance and keeps it under the pool's object (local values kept).
  // False when this pool did not spawn it.
  bool Despawn(engine::Transform& instance);
  void DespawnAll();
  // Destroys every instance (spawned ones too) and every sub-pool; the pool stays, empty.
  void Clear();

 protected:
  void OnFrame() override;

 private:
  engine::SceneObject* TemplateHolder();
  engine::Transform* Place(PrefabPool& sub, engine::Vector3 position, engine::Quaternion rotation,
                           engine::Transform* parent);

  std::string poolName_;
  bool dontDestroyOnLoad_ = false;
  std::map<std::string, std::unique_ptr<PrefabPool>, std::less<>> prefabPools_;
  engine::Ref<engine::SceneObject> templates_;
};

}  // namespace pool
