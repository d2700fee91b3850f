/*
 * Pools instantiation operations rather than finished objects, so an instance can be cached,
 * handed out or taken back while still loading. Spawn moves an operation from the front of the
 * cache into a SpawnHandle, and Restore appends it at the back. While the pool lives, completion
 * callbacks ask IsCached before touching an instance. SpawnCount and the time it last fell to zero
 * feed CanAutoDestroy.
 */
#include "core/GameObjectPool.h"

#include "core/SpawnHandle.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/engine/Time.h"

namespace korvo {

using assets::InstantiateOperation;
using assets::OperationStatus;

namespace {

// Needs no package: the entry is completed as failed at once, so callers get a handle carrying the
// error instead of null.
std::shared_ptr<assets::AssetHandle> FailedHandle(const std::string& location, std::string error) {
  auto entry = std::make_shared<assets::AssetEntry>();
  entry->location = location;
  entry->Complete(OperationStatus::Failed, std::move(error));
  return std::make_shared<assets::AssetHandle>(entry);
}

}  // namespace

GameObjectPool::GameObjectPool(engine::Transform& spawnerRoot, std::string location,
                               bool dontDestroy, int32_t initCapacity, int32_t maxCapacity,
                               float destroyTime)
    : _dontDestroy(dontDestroy),
      _initCapacity(initCapacity),
      _maxCapacity(maxCapacity),
      _destroyTime(destroyTime),
      Location(std::move(location)) {
  _root = engine::Ref<engine::SceneObject>(engine::SceneObject::Create(Location, spawnerRoot));
}

void GameObjectPool::CreatePool(assets::Package* package) {
  AssetHandle = package ? package->LoadAssetAsync<assets::TemplateAsset>(Location)
                        : FailedHandle(Location, "The asset package was destroyed.");
  engine::Transform* root = _root ? &_root->GetTransform() : nullptr;
  // weak_from_this yields nothing while the constructor runs, so this step must follow
  // construction, on a pool already owned by a shared_ptr.
  std::weak_ptr<GameObjectPool> weak = weak_from_this();
  for (int32_t i = 0; i < _initCapacity; ++i) {
    auto operation = AssetHandle->InstantiateAsync(root);
    const InstantiateOperation* raw = operation.get();
    // Capturing the raw pointer avoids an operation that keeps itself alive through its own
    // callback.
    operation->AddCompleted([weak, raw](assets::AsyncOperation& op) {
      if (op.Status() != OperationStatus::Succeed) return;
      auto pool = weak.lock();
      // Handed out before it arrived: its spawn handle places it.
      if (pool && !pool->IsCached(raw)) return;
      if (engine::SceneObject* instance = raw->Result()) instance->SetActive(false);
    });
    _cacheOperations.push_back(std::move(operation));
  }
}

std::shared_ptr<SpawnHandle> GameObjectPool::Spawn(engine::Transform* parent,
                                                   engine::Vector3 position,
                                                   engine::Quaternion rotation, bool forceClone,
                                                   std::vector<std::any> userDatas) {
  std::shared_ptr<InstantiateOperation> operation;
  if (!forceClone && !_cacheOperations.empty()) {
    operation = std::move(_cacheOperations.front());
    _cacheOperations.pop_front();
  } else {
    operation = AssetHandle
                    ? AssetHandle->InstantiateAsync()
                    : FailedHandle(Location, "The template pool is destroyed.")->InstantiateAsync();
  }
  // Counted even if the instantiation later fails, so each spawn must be balanced by one Restore
  // or Discard.
  SpawnCount += 1;
  auto handle = std::make_shared<SpawnHandle>(shared_from_this(), std::move(operation), parent,
                                              position, rotation, std::move(userDatas));
  assets::AssetSystem::StartOperation(handle);
  return handle;
}

// With three instances out, two returns leave the time alone and the third stamps it, starting the
// idle period.
void GameObjectPool::CountReturned() {
  SpawnCount -= 1;
  if (SpawnCount <= 0) _lastRestoreRealTime = engine::Time::realtimeSinceStartup();
}

bool GameObjectPool::IsCached(const InstantiateOperation* operation) const {
  for (const auto& op : _cacheOperations)
    if (op.get() == operation) return true;
  return false;
}

void GameObjectPool::Park(engine::SceneObject& instance) {
  instance.SetActive(false);
  instance.GetTransform().SetParent(_root ? &_root->GetTransform() : nullptr, false);
  instance.GetTransform().SetPosition(engine::Vector3::zero());
  instance.GetTransform().SetRotation(engine::Quaternion::identity());
}

void GameObjectPool::DestroyInstance(const InstantiateOperation& operation) {
  if (engine::SceneObject* instance = operation.Result()) engine::Destroy(*instance);
}

void GameObjectPool::Restore(std::shared_ptr<InstantiateOperation> operation) {
  if (!operation) return;
  if (_isDestroyed) {
    operation->Cancel();
    DestroyInstance(*operation);
    return;
  }
  // Comes before the early returns below, so failed, destroyed and surplus instances also stop
  // counting as out.
  CountReturned();
  if (operation->IsDone()) {
    // A failed instantiation has nothing to keep; a destroyed instance is simply gone.
    if (operation->Status() != OperationStatus::Succeed) return;
    engine::SceneObject* instance = operation->Result();
    // An object already marked for destruction can still be reached here; caching it would hand a
    // dying instance to a later Spawn.
    if (!instance || instance->destroyPending()) return;
  }
  // With a maximum of 2, a return that finds one cached is kept, and one that finds two is
  // cancelled and destroyed.
  if (CacheCount() >= _maxCapacity) {
    operation->Cancel();
    DestroyInstance(*operation);
    return;
  }
  if (operation->IsDone()) {
    Park(*operation->Result());
  } else {
    // Still on its way: park it when it arrives, unless it was handed out again meanwhile
    // (then its new spawn handle places it) or the pool was destroyed (which cancelled it).
    std::weak_ptr<GameObjectPool> weak = weak_from_this();
    const InstantiateOperation* raw = operation.get();
    operation->AddCompleted([weak, raw](assets::AsyncOperation& op) {
      auto pool = weak.lock();
      if (!pool || op.Status() != OperationStatus::Succeed || !pool->IsCached(raw)) return;
      if (engine::SceneObject* instance = raw->Result()) pool->Park(*instance);
    });
  }
  _cacheOperations.push_back(std::move(operation));
}

void GameObjectPool::Discard(std::shared_ptr<InstantiateOperation> operation, bool bDestroy) {
  if (!operation) return;
  // DestroyPool has already zeroed the count, so counting a late return would take it to -1.
  if (!_isDestroyed) CountReturned();
  operation->Cancel();
  if (bDestroy) DestroyInstance(*operation);
}

bool GameObjectPool::CanAutoDestroy() const {
  if (_dontDestroy || _destroyTime < 0) return false;
  // The time starts at -1, so a pool whose count has never fallen back to zero is not due.
  if (_lastRestoreRealTime <= 0 || SpawnCount > 0) return false;
  // With a destroy time of 60 and the last return at 100, the pool is due after 160, not at it.
  return engine::Time::realtimeSinceStartup() - _lastRestoreRealTime > _destroyTime;
}

void GameObjectPool::DestroyPool() {
  _isDestroyed = true;
  AssetHandle.reset();
  // Instances still on their way are never created.
  auto cached = std::move(_cacheOperations);
  // A moved-from deque has unspecified contents, so clear() makes it definitely empty; a callback
  // that runs during the cancels below then finds nothing cached.
  _cacheOperations.clear();
  for (auto& op : cached) op->Cancel();
  if (_root) engine::Destroy(*_root);
  _root.Reset();
  SpawnCount = 0;
}

}  // namespace korvo
