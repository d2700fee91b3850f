#pragma once
// One instance handed out by a template pool: an asynchronous operation that waits for the
// instance's instantiation (or takes a cached one), then places it under the requested parent at
// the requested world position and rotation and activates it. Restore gives the instance back to
// its pool; Discard gives it up. Either ends the handle's use.

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/InstantiateOperation.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"

namespace korvo {

class GameObjectPool;

class SpawnHandle : public assets::AsyncOperation {
 public:
  enum class ESteps : int32_t { None = 0, Waiting = 1, Done = 2 };

  // `parent` null: the instance becomes a root of its scene.
  SpawnHandle(std::shared_ptr<GameObjectPool> pool,
              std::shared_ptr<assets::InstantiateOperation> operation, engine::Transform* parent,
              engine::Vector3 position, engine::Quaternion rotation,
              std::vector<std::any> userDatas);

  // Returns the instance to its pool (at the scale it had when handed out). An unfinished
  // handle ends Failed with "User cancelled !". No effect once restored or discarded.
  void Restore();
  // Gives the instance up: destroyed with `bDestroy`, otherwise left where it is, outside the
  // pool. No effect once restored or discarded.
  void Discard(bool bDestroy = true);

  // The instance; nullptr until it is instantiated. On a restored or discarded handle: nullptr
  // and the warning "The spawn handle is invalid !".
  engine::SceneObject* GameObj() const;
  ESteps steps() const { return _steps; }

  std::vector<std::any> UserDatas;

 protected:
  void OnStart() override;
  void OnUpdate() override;
  void OnWaitForAsyncComplete() override;

 private:
  void CancelHandle();

  std::shared_ptr<GameObjectPool> _pool;
  std::shared_ptr<assets::InstantiateOperation> _operation;
  engine::Ref<engine::Transform> _parent;
  bool _hasParent = false;
  engine::Vector3 _position;
  engine::Quaternion _rotation;
  engine::Vector3 _defScale = engine::Vector3::one();
  ESteps _steps = ESteps::None;
  bool _handedOut = false;  // placed and activated for the caller
};

}  // namespace korvo
