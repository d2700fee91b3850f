#pragma once
// The pool of one template location: cached instances live inactive under the pool's root
// object; Spawn hands one out (or instantiates a new one), Restore takes it back up to the
// maximum capacity. A pool that has had no instance out for longer than its destroy time is
// due for automatic destruction (Spawner::Update).

#include <any>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Handles.h"
#include "platform/assets/InstantiateOperation.h"
#include "platform/assets/Package.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korvo {

class SpawnHandle;

class GameObjectPool : public std::enable_shared_from_this<GameObjectPool> {
 public:
  // The pool's root object, named after the location, is created under `spawnerRoot`.
  GameObjectPool(engine::Transform& spawnerRoot, std::string location, bool dontDestroy,
                 int32_t initCapacity, int32_t maxCapacity, float destroyTime);
  GameObjectPool(const GameObjectPool&) = delete;
  GameObjectPool& operator=(const GameObjectPool&) = delete;

  // Starts the template load from `package` (none: a failed load) and the initCapacity
  // pre-instantiations under the pool's root.
  void CreatePool(assets::Package* package);

  // Takes the oldest cached instance (unless forceClone or the cache is empty) or starts a new
  // instantiation, and returns the started handle.
  std::shared_ptr<SpawnHandle> Spawn(engine::Transform* parent, engine::Vector3 position,
                                     engine::Quaternion rotation, bool forceClone,
                                     std::vector<std::any> userDatas);
  // Takes an instance back (from SpawnHandle::Restore).
  void Restore(std::shared_ptr<assets::InstantiateOperation> operation);
  // Gives an instance up (from SpawnHandle::Discard).
  void Discard(std::shared_ptr<assets::InstantiateOperation> operation, bool bDestroy);

  bool CanAutoDestroy() const;
  // Releases the template, destroys the root with every cached instance and empties the cache.
  // Instances out under other parents are left alone; ones given back later are destroyed.
  void DestroyPool();
  bool IsDestroyed() const { return _isDestroyed; }

  int32_t CacheCount() const { return static_cast<int32_t>(_cacheOperations.size()); }
  bool DontDestroy() const { return _dontDestroy; }

  engine::Ref<engine::SceneObject> _root;
  std::deque<std::shared_ptr<assets::InstantiateOperation>> _cacheOperations;
  bool _dontDestroy;
  int32_t _initCapacity;
  int32_t _maxCapacity;
  float _destroyTime;
  float _lastRestoreRealTime = -1;
  std::shared_ptr<assets::AssetHandle> AssetHandle;
  std::string Location;
  int32_t SpawnCount = 0;

 private:
  void CountReturned();
  bool IsCached(const assets::InstantiateOperation* operation) const;
  // Puts an instance into the cache: inactive, under the root, at the world origin.
  void Park(engine::SceneObject& instance);
  static void DestroyInstance(const assets::InstantiateOperation& operation);

  bool _isDestroyed = false;
};

}  // namespace korvo
