#pragma once
// The template pools of one asset package: one GameObjectPool per template location, created
// explicitly (CreateGameObjectPool*) or by the first spawn of a location. Update, run every frame
// by the pool driver, destroys the pools that have been idle for longer than their destroy time.

#include <any>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/CreatePoolOperation.h"
#include "core/GameObjectPool.h"
#include "core/MatchMode.h"
#include "core/SpawnHandle.h"
#include "platform/assets/Package.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korvo {

class Spawner {
 public:
  static constexpr int32_t kMaxCapacity = std::numeric_limits<int32_t>::max();

  // The spawner's root object, named after the package, is created under `poolingRoot`.
  Spawner(engine::Transform& poolingRoot, assets::Package& package);
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  const std::string& PackageName() const { return _packageName; }

  // Throws ArgumentOutOfRange when maxCapacity < initCapacity. A location that already has a
  // pool keeps it unchanged (with a warning); the operation is on that pool.
  std::shared_ptr<CreatePoolOperation> CreateGameObjectPoolAsync(
      std::string_view location, MatchMode mode = MatchMode::AutoMatch, bool dontDestroy = false,
      int32_t initCapacity = 0, int32_t maxCapacity = kMaxCapacity, float destroyTime = -1);
  // The same, completed before it returns.
  std::shared_ptr<CreatePoolOperation> CreateGameObjectPoolSync(
      std::string_view location, MatchMode mode = MatchMode::AutoMatch, bool dontDestroy = false,
      int32_t initCapacity = 0, int32_t maxCapacity = kMaxCapacity, float destroyTime = -1);

  // At the scene root, position (0, 0, 0), no rotation.
  std::shared_ptr<SpawnHandle> SpawnAsync(std::string_view location,
                                          MatchMode mode = MatchMode::AutoMatch,
                                          bool forceClone = false,
                                          std::vector<std::any> userDatas = {});
  // Under `parent` (null: the scene root), position (0, 0, 0), no rotation.
  std::shared_ptr<SpawnHandle> SpawnAsync(std::string_view location, engine::Transform* parent,
                                          MatchMode mode = MatchMode::AutoMatch,
                                          bool forceClone = false,
                                          std::vector<std::any> userDatas = {});
  std::shared_ptr<SpawnHandle> SpawnAsync(std::string_view location, engine::Transform* parent,
                                          engine::Vector3 position, engine::Quaternion rotation,
                                          MatchMode mode = MatchMode::AutoMatch,
                                          bool forceClone = false,
                                          std::vector<std::any> userDatas = {});
  // The same three forms, completed before they return.
  std::shared_ptr<SpawnHandle> SpawnSync(std::string_view location,
                                         MatchMode mode = MatchMode::AutoMatch,
                                         bool forceClone = false,
                                         std::vector<std::any> userDatas = {});
  std::shared_ptr<SpawnHandle> SpawnSync(std::string_view location, engine::Transform* parent,
                                         MatchMode mode = MatchMode::AutoMatch,
                                         bool forceClone = false,
                                         std::vector<std::any> userDatas = {});
  std::shared_ptr<SpawnHandle> SpawnSync(std::string_view location, engine::Transform* parent,
                                         engine::Vector3 position, engine::Quaternion rotation,
                                         MatchMode mode = MatchMode::AutoMatch,
                                         bool forceClone = false,
                                         std::vector<std::any> userDatas = {});

  // The idle sweep.
  void Update();
  // includeAll: every pool; otherwise those that are not dontDestroy.
  void DestroyAll(bool includeAll);
  void Destroy() { DestroyAll(true); }

  // The live pool of a full location, or nullptr.
  std::shared_ptr<GameObjectPool> TryGetPool(std::string_view fullLocation) const;

  std::vector<std::shared_ptr<GameObjectPool>> _gameObjectPools;
  std::vector<std::shared_ptr<GameObjectPool>> _removeList;
  engine::Ref<engine::SceneObject> _spawnerRoot;
  std::weak_ptr<assets::Package> _package;

 private:
  std::shared_ptr<CreatePoolOperation> CreatePoolInternal(std::string_view location, MatchMode mode,
                                                          bool dontDestroy, int32_t initCapacity,
                                                          int32_t maxCapacity, float destroyTime);
  std::shared_ptr<GameObjectPool> NewPool(std::string fullLocation, bool dontDestroy,
                                          int32_t initCapacity, int32_t maxCapacity,
                                          float destroyTime);
  std::shared_ptr<SpawnHandle> SpawnInternal(std::string_view location, engine::Transform* parent,
                                             engine::Vector3 position, engine::Quaternion rotation,
                                             MatchMode mode, bool forceClone,
                                             std::vector<std::any> userDatas);

  std::string _packageName;
};

}  // namespace korvo
