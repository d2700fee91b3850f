/*
 * Ties an object to the SpawnHandle it was spawned with and gives that handle up at most once,
 * through Restore or, failing that, End.
 */
#include "core/PoolBehaviour.h"

#include "core/GameLog.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"

namespace korvo {

void PoolBehaviour::InitSpawn(std::shared_ptr<SpawnHandle> handle) {
  if (m_handle) {
    GameLog::Error("SpawnHandle error!");
    return;
  }
  m_handle = std::move(handle);
}

void PoolBehaviour::Restore() {
  if (m_handle) {
    auto handle = std::move(m_handle);
    m_handle.reset();
    handle->Restore();
    return;
  }
  engine::Destroy(Object());
}

void PoolBehaviour::End() {
  BaseBehaviour::End();
  if (m_handle) {
    auto handle = std::move(m_handle);
    m_handle.reset();
    // False because the object is already being destroyed. m_handle was emptied first, so a nested
    // call finds nothing left to give up.
    handle->Discard(false);
  }
}

void PoolBehaviour::RegisterType() {
  if (engine::TypeRegistry::Find<PoolBehaviour>()) return;
  BaseBehaviour::RegisterType();
  engine::TypeRegistry::Register<PoolBehaviour>("PoolBehaviour").Inherit<BaseBehaviour>();
}

}  // namespace korvo
