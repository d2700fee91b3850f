/*
 * Hands out reusable scene objects and takes them back, so that instances are not created and
 * destroyed on each use. A Spawn call finds the sub-pool for a template's name and ends in Place,
 * which takes the longest-waiting instance or makes a new one; Despawn puts it back on the waiting
 * list. OnFrame ticks the sub-pools, which finish delayed preloads and cull surplus instances.
 * Instances may be destroyed elsewhere, so the lists hold Refs, and dead entries are pruned or
 * skipped.
 */
#include "platform/pool/SpawnPool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/Time.h"

namespace pool {

namespace {

using engine::Ref;
using engine::SceneObject;
using engine::Transform;

// An instance whose destruction is pending still resolves through its Ref but must not be handed
// out again, so it goes along with the null ones.
void DropDead(std::vector<Ref<SceneObject>>& list) {
  std::erase_if(list, [](const Ref<SceneObject>& r) { return !r || r->destroyPending(); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// PrefabPool

PrefabPool::PrefabPool(SceneObject& prefab) : prefab_(prefab), name_(prefab.name()) {}

size_t PrefabPool::spawnedCount() const {
  return static_cast<size_t>(std::count_if(
      spawned_.begin(), spawned_.end(), [](const auto& r) { return r && !r->destroyPending(); }));
}

size_t PrefabPool::despawnedCount() const {
  return static_cast<size_t>(std::count_if(despawned_.begin(), despawned_.end(), [](const auto& r) {
    return r && !r->destroyPending();
  }));
}

void PrefabPool::Prune() {
  DropDead(spawned_);
  DropDead(despawned_);
}

SceneObject* PrefabPool::NewInstance() {
  // pool_ is set by CreatePrefabPool, so a sub-pool not yet added makes nothing; a destroyed
  // template also ends here.
  if (!prefab_ || !pool_) return nullptr;
  Transform& home = pool_->GetTransform();
  SceneObject* instance = engine::Instantiate(*prefab_, &home);
  if (!instance) return nullptr;
  instance->SetName(name_);
  return instance;
}

void PrefabPool::Preload(int count) {
  for (int i = 0; i < count; ++i) {
    // Spawned instances count too, so those made while a delayed preload is running reduce what is
    // left to make.
    if (static_cast<int>(totalCount()) >= preloadAmount) break;
    SceneObject* instance = NewInstance();
    if (!instance) break;
    instance->SetActive(false);
    despawned_.emplace_back(*instance);
  }
}

void PrefabPool::Tick(double now) {
  Prune();
  if (!preloaded_ && now >= preloadStart_) {
    int framesLeft = std::max(1, preloadFrames - preloadFramesDone_);
    int remaining = std::max(0, preloadAmount - static_cast<int>(totalCount()));
    // Rounds up so the work fits the frames left: 5 instances over 2 frames give (5 + 1) / 2 = 3,
    // then (2 + 0) / 1 = 2.
    Preload((remaining + framesLeft - 1) / framesLeft);
    ++preloadFramesDone_;
    // The last planned frame ends the preload even if some instances could not be made, so it is
    // not retried forever.
    if (framesLeft == 1 || static_cast<int>(totalCount()) >= preloadAmount) preloaded_ = true;
  }
  if (!cullDespawned) return;
  // Spawned instances count towards the total but are not culled. With nothing waiting, or the
  // total back at the threshold, the timer is cancelled and the next delay starts afresh.
  if (static_cast<int>(totalCount()) <= cullAbove || despawned_.empty()) {
    nextCull_ = -1;
    return;
  }
  if (nextCull_ < 0) {
    nextCull_ = now + cullDelay;
    return;
  }
  if (now < nextCull_) return;
  // With cullAbove 50, cullMaxPerPass 5 and 58 instances, one pass leaves 53 and the next,
  // cullDelay later, stops at 50. A cullMaxPerPass of zero or less still culls one.
  for (int culled = 0; culled < std::max(1, cullMaxPerPass) && !despawned_.empty() &&
                       static_cast<int>(totalCount()) > cullAbove;
       ++culled) {
    Ref<SceneObject> oldest = despawned_.front();
    despawned_.erase(despawned_.begin());
    if (oldest) engine::Destroy(*oldest);
  }
  nextCull_ = static_cast<int>(totalCount()) > cullAbove ? now + cullDelay : -1;
}

// ---------------------------------------------------------------------------------------------
// SpawnPool: finding pools

SpawnPool& SpawnPool::Create(std::string name) {
  SceneObject& object = SceneObject::Create(name);
  SpawnPool& pool = object.AddComponent<SpawnPool>();
  pool.poolName_ = std::move(name);
  return pool;
}

SpawnPool* SpawnPool::Find(std::string_view name) {
  for (SpawnPool* pool : engine::FindObjectsOfType<SpawnPool>(true)) {
    // Passing over pools marked for destruction lets a new pool take over the name in the same
    // frame.
    if (pool->poolName_ == name && !pool->destroyPending() && !pool->Object().destroyPending())
      return pool;
  }
  return nullptr;
}

bool SpawnPool::Destroy(std::string_view name) {
  SpawnPool* pool = Find(name);
  if (!pool) return false;
  engine::Destroy(pool->Object());
  return true;
}

void SpawnPool::SetDontDestroyOnLoad(bool keep) {
  // Moving back out of the keep-across-loads scene is not offered by the engine; the flag
  // records what the pool asked for.
  if (keep && !dontDestroyOnLoad_) engine::DontDestroyOnLoad(Object());
  dontDestroyOnLoad_ = dontDestroyOnLoad_ || keep;
}

// ---------------------------------------------------------------------------------------------
// Sub-pools

bool SpawnPool::HasPrefabPool(std::string_view prefabName) const {
  return prefabPools_.find(prefabName) != prefabPools_.end();
}

PrefabPool* SpawnPool::GetPrefabPool(std::string_view prefabName) const {
  auto it = prefabPools_.find(prefabName);
  return it == prefabPools_.end() ? nullptr : it->second.get();
}

PrefabPool* SpawnPool::CreatePrefabPool(std::unique_ptr<PrefabPool> prefabPool) {
  if (!prefabPool || !prefabPool->prefab_ || HasPrefabPool(prefabPool->name_)) return nullptr;
  // Taken before the unique_ptr moves into the map; the object itself stays put, so this reference
  // and the returned pointer remain valid. pool_ must be set before Preload, which makes instances
  // under it.
  PrefabPool& sub = *prefabPool;
  sub.pool_ = this;
  prefabPools_.emplace(sub.name_, std::move(prefabPool));
  if (sub.preloadTime) {
    sub.preloadStart_ = engine::Time::RealtimeAsDouble() + sub.preloadDelay;
  } else {
    sub.Preload(sub.preloadAmount);
    sub.preloaded_ = true;
  }
  return &sub;
}

SceneObject* SpawnPool::TemplateHolder() {
  // Made on first use, and again if the holder has been destroyed since.
  if (!templates_) {
    SceneObject& holder = SceneObject::Create("[Templates]", GetTransform());
    holder.SetActive(false);
    templates_ = holder;
  }
  return templates_.Get();
}

SceneObject* SpawnPool::AddTemplate(const engine::Template& document) {
  return engine::Instantiate(document, &TemplateHolder()->GetTransform());
}

// ---------------------------------------------------------------------------------------------
// Spawning and despawning

Transform* SpawnPool::Place(PrefabPool& sub, engine::Vector3 position, engine::Quaternion rotation,
                            Transform* parent) {
  // Without this the front of the waiting list could be a dead Ref, which is dereferenced below.
  sub.Prune();
  SceneObject* instance = nullptr;
  if (!sub.despawned_.empty()) {
    instance = sub.despawned_.front().Get();
    sub.despawned_.erase(sub.despawned_.begin());
  } else {
    // Checked only when nothing is waiting, so reusing an instance is not refused by the limit.
    if (sub.limitInstances && static_cast<int>(sub.totalCount()) >= sub.limitAmount) return nullptr;
    instance = sub.NewInstance();
    if (!instance) return nullptr;
  }
  sub.spawned_.emplace_back(*instance);
  Transform& t = instance->GetTransform();
  // The parent comes first, since keeping local values under a new parent would shift a pose set
  // earlier. Activation comes last, so the object becomes active already in its final place.
  t.SetParent(parent ? parent : &GetTransform(), false);
  t.SetPositionAndRotation(position, rotation);
  instance->SetActive(true);
  return &t;
}

Transform* SpawnPool::Spawn(SceneObject& prefab, Transform* parent) {
  Transform& t = prefab.GetTransform();
  return Spawn(prefab, t.position(), t.rotation(), parent);
}

Transform* SpawnPool::Spawn(SceneObject& prefab, engine::Vector3 position,
                            engine::Quaternion rotation, Transform* parent) {
  PrefabPool* sub = GetPrefabPool(prefab.name());
  // With the default preloadAmount of 1, the new sub-pool already holds the instance that Place
  // then takes.
  if (!sub) sub = CreatePrefabPool(std::make_unique<PrefabPool>(prefab));
  return sub ? Place(*sub, position, rotation, parent) : nullptr;
}

Transform* SpawnPool::Spawn(std::string_view prefabName, Transform* parent) {
  PrefabPool* sub = GetPrefabPool(prefabName);
  if (!sub) return nullptr;
  engine::Vector3 position;
  engine::Quaternion rotation = engine::Quaternion::identity();
  // Cached instances outlive their template; once it is gone they get the default position and no
  // rotation.
  if (SceneObject* prefab = sub->prefab()) {
    position = prefab->GetTransform().position();
    rotation = prefab->GetTransform().rotation();
  }
  return Place(*sub, position, rotation, parent);
}

Transform* SpawnPool::Spawn(std::string_view prefabName, engine::Vector3 position,
                            engine::Quaternion rotation, Transform* parent) {
  PrefabPool* sub = GetPrefabPool(prefabName);
  return sub ? Place(*sub, position, rotation, parent) : nullptr;
}

bool SpawnPool::IsSpawned(const Transform& instance) const {
  const SceneObject* object = &instance.Object();
  for (const auto& [name, sub] : prefabPools_)
    for (const auto& r : sub->spawned_)
      if (r.Get() == object) return true;
  return false;
}

bool SpawnPool::Despawn(Transform& instance) {
  SceneObject* object = &instance.Object();
  for (auto& [name, sub] : prefabPools_) {
    auto it = std::find_if(sub->spawned_.begin(), sub->spawned_.end(),
                           [&](const auto& r) { return r.Get() == object; });
    if (it == sub->spawned_.end()) continue;
    // Erased before SetActive, so no iterator is held across a call that might lead back into this
    // pool.
    sub->spawned_.erase(it);
    object->SetActive(false);
    if (instance.parent() != &GetTransform()) instance.SetParent(&GetTransform(), false);
    sub->despawned_.emplace_back(*object);
    return true;
  }
  return false;
}

void SpawnPool::DespawnAll() {
  for (auto& [name, sub] : prefabPools_) {
    // Looping over a moved-out list keeps the iteration valid even if deactivating an instance
    // leads to changes in spawned_.
    std::vector<Ref<SceneObject>> spawned = std::move(sub->spawned_);
    sub->spawned_.clear();
    for (auto& r : spawned) {
      if (!r || r->destroyPending()) continue;
      r->SetActive(false);
      Transform& t = r->GetTransform();
      if (t.parent() != &GetTransform()) t.SetParent(&GetTransform(), false);
      sub->despawned_.push_back(r);
    }
  }
}

void SpawnPool::Clear() {
  for (auto& [name, sub] : prefabPools_) {
    for (auto* list : {&sub->spawned_, &sub->despawned_})
      for (auto& r : *list)
        if (r && !r->destroyPending()) engine::Destroy(*r);
  }
  // Frees the sub-pools, so PrefabPool pointers kept by callers end here; perPrefabPoolOptions
  // holds such raw pointers and is emptied with them.
  prefabPools_.clear();
  perPrefabPoolOptions.clear();
}

void SpawnPool::OnFrame() {
  double now = engine::Time::RealtimeAsDouble();
  for (auto& [name, sub] : prefabPools_) sub->Tick(now);
}

}  // namespace pool
