#pragma once
// Base of pooled objects that keep their own spawn handle: Restore returns the object to its
// pool (or destroys it when it came from no pool); destroying it gives the handle up.

#include <memory>

#include "core/BaseBehaviour.h"
#include "core/SpawnHandle.h"

namespace korvo {

class PoolBehaviour : public BaseBehaviour {
 public:
  PoolBehaviour() = default;
  // A copy is not the pooled instance: it holds no handle.
  PoolBehaviour(const PoolBehaviour& o) : BaseBehaviour(o) {}

  // Keeps `handle`; when one is held already: GameLog error "SpawnHandle error!" and the old
  // one stays.
  void InitSpawn(std::shared_ptr<SpawnHandle> handle);
  void Restore();
  void End() override;

  // Registers "PoolBehaviour" (inheriting BaseBehaviour's fields); idempotent.
  static void RegisterType();

  std::shared_ptr<SpawnHandle> m_handle;
};

}  // namespace korvo
