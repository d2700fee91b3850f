/*
 * Turns spawn and create requests for a location into work on one pool per resolved path, and
 * tears those pools down again. Both the create and the spawn routes resolve the location first,
 * look the result up in a flat list, and make a pool when none matches; the synchronous forms run
 * the asynchronous route and then wait on what it returned. Teardown, by idle sweep or on demand,
 * takes a pool off the list before destroying it, so a look-up never returns one that is being
 * destroyed.
 */
#include "core/Spawner.h"

#include "core/Exceptions.h"
#include "core/GameResource.h"
#include "core/UniLogger.h"
#include "platform/assets/AssetSystem.h"

namespace korvo {

// The package is held weakly, so the spawner doesn't keep it loaded. weak_from_this yields an
// empty pointer unless a shared_ptr already owns the package.
Spawner::Spawner(engine::Transform& poolingRoot, assets::Package& package)
    : _package(package.weak_from_this()), _packageName(package.PackageName()) {
  _gameObjectPools.reserve(100);
  _removeList.reserve(100);
  _spawnerRoot =
      engine::Ref<engine::SceneObject>(engine::SceneObject::Create(_packageName, poolingRoot));
}

// Linear search by exact text. Callers inside the spawner pass the output of ResPath, the form
// pools are stored under; an unresolved location can miss an existing pool and lead to a second
// one.
std::shared_ptr<GameObjectPool> Spawner::TryGetPool(std::string_view fullLocation) const {
  for (const auto& pool : _gameObjectPools)
    if (pool->Location == fullLocation) return pool;
  return nullptr;
}

std::shared_ptr<GameObjectPool> Spawner::NewPool(std::string fullLocation, bool dontDestroy,
                                                 int32_t initCapacity, int32_t maxCapacity,
                                                 float destroyTime) {
  // The reference tests false once the object is destroyed. The replacement is created without a
  // parent, unlike the constructor's, which sits under the pooling root.
  if (!_spawnerRoot) {
    // The spawner root went with "[UniPooling]"; the pool still needs a home for its cache.
    _spawnerRoot = engine::Ref<engine::SceneObject>(engine::SceneObject::Create(_packageName));
  }
  auto pool =
      std::make_shared<GameObjectPool>(_spawnerRoot->GetTransform(), std::move(fullLocation),
                                       dontDestroy, initCapacity, maxCapacity, destroyTime);
  // The locked pointer keeps a live package from being released while CreatePool runs.
  auto package = _package.lock();
  pool->CreatePool(package.get());
  // Listed last, so if CreatePool throws, the list is left unchanged.
  _gameObjectPools.push_back(pool);
  return pool;
}

std::shared_ptr<CreatePoolOperation> Spawner::CreatePoolInternal(std::string_view location,
                                                                 MatchMode mode, bool dontDestroy,
                                                                 int32_t initCapacity,
                                                                 int32_t maxCapacity,
                                                                 float destroyTime) {
  // Equal values pass: 5 and 5 is accepted, while an initial 5 with a maximum of 4 throws. The
  // check comes before the look-up, so a bad pair throws even when the pool already exists.
  if (maxCapacity < initCapacity)
    throw ArgumentOutOfRange("The max capacity value must be greater the init capacity value.");
  std::string full = GameResource::ResPath(location, mode);
  std::shared_ptr<GameObjectPool> pool = TryGetPool(full);
  if (pool) {
    UniLogger::Warning("GameObject pool is already existed : " + full);
  } else {
    pool = NewPool(std::move(full), dontDestroy, initCapacity, maxCapacity, destroyTime);
  }
  // A repeated request gets its own new operation, built on the existing pool's asset handle.
  auto operation = std::make_shared<CreatePoolOperation>(pool->AssetHandle);
  assets::AssetSystem::StartOperation(operation);
  return operation;
}

std::shared_ptr<CreatePoolOperation> Spawner::CreateGameObjectPoolAsync(
    std::string_view location, MatchMode mode, bool dontDestroy, int32_t initCapacity,
    int32_t maxCapacity, float destroyTime) {
  return CreatePoolInternal(location, mode, dontDestroy, initCapacity, maxCapacity, destroyTime);
}

std::shared_ptr<CreatePoolOperation> Spawner::CreateGameObjectPoolSync(
    std::string_view location, MatchMode mode, bool dontDestroy, int32_t initCapacity,
    int32_t maxCapacity, float destroyTime) {
  auto operation =
      CreatePoolInternal(location, mode, dontDestroy, initCapacity, maxCapacity, destroyTime);
  operation->WaitForAsyncComplete();
  return operation;
}

std::shared_ptr<SpawnHandle> Spawner::SpawnInternal(
    std::string_view location, engine::Transform* parent, engine::Vector3 position,
    engine::Quaternion rotation, MatchMode mode, bool forceClone, std::vector<std::any> userDatas) {
  std::string full = GameResource::ResPath(location, mode);
  std::shared_ptr<GameObjectPool> pool = TryGetPool(full);
  // A pool made by a spawn gets an initial capacity of 1 and a destroy time of 30, not the 0 and
  // -1 that explicit creation defaults to. Whichever call comes first fixes the settings: creating
  // the pool explicitly after a spawn just warns and keeps these.
  if (!pool) pool = NewPool(std::move(full), false, 1, kMaxCapacity, 30.0f);
  return pool->Spawn(parent, position, rotation, forceClone, std::move(userDatas));
}

std::shared_ptr<SpawnHandle> Spawner::SpawnAsync(std::string_view location, MatchMode mode,
                                                 bool forceClone, std::vector<std::any> userDatas) {
  return SpawnInternal(location, nullptr, engine::Vector3::zero(), engine::Quaternion::identity(),
                       mode, forceClone, std::move(userDatas));
}

std::shared_ptr<SpawnHandle> Spawner::SpawnAsync(std::string_view location,
                                                 engine::Transform* parent, MatchMode mode,
                                                 bool forceClone, std::vector<std::any> userDatas) {
  return SpawnInternal(location, parent, engine::Vector3::zero(), engine::Quaternion::identity(),
                       mode, forceClone, std::move(userDatas));
}

std::shared_ptr<SpawnHandle> Spawner::SpawnAsync(std::string_view location,
                                                 engine::Transform* parent,
                                                 engine::Vector3 position,
                                                 engine::Quaternion rotation, MatchMode mode,
                                                 bool forceClone, std::vector<std::any> userDatas) {
  return SpawnInternal(location, parent, position, rotation, mode, forceClone,
                       std::move(userDatas));
}

std::shared_ptr<SpawnHandle> Spawner::SpawnSync(std::string_view location, MatchMode mode,
                                                bool forceClone, std::vector<std::any> userDatas) {
  auto handle = SpawnAsync(location, mode, forceClone, std::move(userDatas));
  handle->WaitForAsyncComplete();
  return handle;
}

std::shared_ptr<SpawnHandle> Spawner::SpawnSync(std::string_view location,
                                                engine::Transform* parent, MatchMode mode,
                                                bool forceClone, std::vector<std::any> userDatas) {
  auto handle = SpawnAsync(location, parent, mode, forceClone, std::move(userDatas));
  handle->WaitForAsyncComplete();
  return handle;
}

std::shared_ptr<SpawnHandle> Spawner::SpawnSync(std::string_view location,
                                                engine::Transform* parent, engine::Vector3 position,
                                                engine::Quaternion rotation, MatchMode mode,
                                                bool forceClone, std::vector<std::any> userDatas) {
  auto handle =
      SpawnAsync(location, parent, position, rotation, mode, forceClone, std::move(userDatas));
  handle->WaitForAsyncComplete();
  return handle;
}

void Spawner::Update() {
  _removeList.clear();
  // Collected first and erased afterwards, because erasing from the vector while looping over it
  // would invalidate the iterators.
  for (const auto& pool : _gameObjectPools)
    if (pool->CanAutoDestroy()) _removeList.push_back(pool);
  for (const auto& pool : _removeList) {
    // The entry in _removeList still owns the pool after this erase, so DestroyPool runs on a live
    // object. With pools A, B, C and B idle, the list becomes A, C. DestroyPool must not lead back
    // into Update or DestroyAll(false), as both clear the list being walked here.
    std::erase(_gameObjectPools, pool);
    pool->DestroyPool();
  }
  // Drops the sweep's references, so a pool nobody else holds is freed now, not at the next sweep.
  // The vector keeps its capacity for reuse.
  _removeList.clear();
}

void Spawner::DestroyAll(bool includeAll) {
  if (includeAll) {
    // Moving the list out empties it before the first DestroyPool, so look-ups made during
    // teardown find nothing. The reserved storage goes with it. The root object stays, and a later
    // spawn simply makes a new pool.
    auto pools = std::move(_gameObjectPools);
    _gameObjectPools.clear();
    for (auto& pool : pools) pool->DestroyPool();
    return;
  }
  _removeList.clear();
  for (const auto& pool : _gameObjectPools)
    if (!pool->DontDestroy()) _removeList.push_back(pool);
  for (const auto& pool : _removeList) {
    std::erase(_gameObjectPools, pool);
    pool->DestroyPool();
  }
  _removeList.clear();
}

}  // namespace korvo
