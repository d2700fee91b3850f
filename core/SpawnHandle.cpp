/*
 * Carries one spawned instance from its instantiate operation to the caller and back to the pool.
 * OnUpdate polls the operation and, once it has succeeded, places and activates the instance.
 * Restore and Discard both end an unfinished handle first and then pass the operation on to the
 * pool. A null _operation marks a handle that has been given up, which is why the methods test it
 * first.
 */
#include "core/SpawnHandle.h"

#include "core/GameObjectPool.h"
#include "core/UniLogger.h"
#include "platform/engine/SceneObject.h"

namespace korvo {

using assets::OperationStatus;

SpawnHandle::SpawnHandle(std::shared_ptr<GameObjectPool> pool,
                         std::shared_ptr<assets::InstantiateOperation> operation,
                         engine::Transform* parent, engine::Vector3 position,
                         engine::Quaternion rotation, std::vector<std::any> userDatas)
    : UserDatas(std::move(userDatas)),
      _pool(std::move(pool)),
      _operation(std::move(operation)),
      _parent(parent),
      _hasParent(parent != nullptr),
      _position(position),
      _rotation(rotation) {}

void SpawnHandle::OnStart() {
  _steps = ESteps::Waiting;
}

void SpawnHandle::OnUpdate() {
  if (_steps != ESteps::Waiting) return;
  if (!_operation) {
    _steps = ESteps::Done;
    Finish(OperationStatus::Failed, "The spawn handle is invalid !");
    return;
  }
  if (!_operation->IsDone()) return;
  if (_operation->Status() != OperationStatus::Succeed) {
    _steps = ESteps::Done;
    Finish(OperationStatus::Failed, _operation->Error());
    return;
  }
  engine::SceneObject* instance = _operation->Result();
  if (!instance || instance->destroyPending()) {
    _steps = ESteps::Done;
    Finish(OperationStatus::Failed, "Clone game object is null.");
    return;
  }
  // The scale is read before the handle changes anything and before the caller gets the instance,
  // so Restore can undo whatever happens to it later.
  engine::Transform& t = instance->GetTransform();
  _defScale = t.localScale();
  // A parent destroyed while the instance was on its way leaves it at the root of its scene.
  t.SetParent(_hasParent ? _parent.Get() : nullptr, false);
  // Set after SetParent, because these are world values and reparenting with false keeps the local
  // ones.
  t.SetPosition(_position);
  t.SetRotation(_rotation);
  instance->SetActive(true);
  _handedOut = true;
  _steps = ESteps::Done;
  Finish(OperationStatus::Succeed);
}

void SpawnHandle::OnWaitForAsyncComplete() {
  if (!_operation || _steps == ESteps::Done) return;
  _operation->WaitForAsyncComplete();
  OnUpdate();
}

void SpawnHandle::CancelHandle() {
  // Completion listeners are dropped before Finish, so cancelling does not call them.
  ClearCompleted();
  if (!IsDone()) {
    _steps = ESteps::Done;
    Finish(OperationStatus::Failed, "User cancelled !");
  }
}

void SpawnHandle::Restore() {
  if (!_operation) return;
  CancelHandle();
  // Only a handed-out instance has a scale of its own to undo.
  engine::SceneObject* instance = _operation->Result();
  // Until OnUpdate places the instance, _defScale is still one() and would overwrite the
  // instance's real scale.
  if (instance && _handedOut) instance->GetTransform().SetLocalScale(_defScale);
  // The member is emptied before the pool is called, so a second or nested Restore or Discard
  // returns at once.
  auto operation = std::move(_operation);
  _operation.reset();
  _pool->Restore(std::move(operation));
}

void SpawnHandle::Discard(bool bDestroy) {
  if (!_operation) return;
  CancelHandle();
  auto operation = std::move(_operation);
  _operation.reset();
  _pool->Discard(std::move(operation), bDestroy);
}

engine::SceneObject* SpawnHandle::GameObj() const {
  if (!_operation) {
    UniLogger::Warning("The spawn handle is invalid !");
    return nullptr;
  }
  return _operation->Result();
}

}  // namespace korvo
