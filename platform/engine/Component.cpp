/*
 * Ties a component to its owner object, the lifecycle registry and the routine scheduler, mostly
 * by forwarding. Routines are started with the component as their owner, which is how the
 * destructor and StopAllRoutines find them.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Console.h"
#include "platform/engine/Lifecycle.h"

namespace engine {

Component::~Component() {
  MarkDead();
  RoutineScheduler::StopAllOf(this);
  detail::Lifecycle::Unregister(*this);
}

Transform& Component::GetTransform() const {
  // Needs an owner, as name() does; isActiveAndEnabled() is the one that copes with having none.
  return owner_->GetTransform();
}

const std::string& Component::name() const {
  return owner_->name();
}

void Component::SetEnabled(bool enabled) {
  detail::Lifecycle::SetEnabled(*this, enabled);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (!isActiveAndEnabled()) {
    Console::Error("Routine not started: the component of \"" +
                   (owner_ ? owner_->name() : std::string()) + "\" is inactive or disabled");
    // The caller gets an empty handle, and the routine passed in is dropped without being
    // scheduled.
    return {};
  }
  return RoutineScheduler::Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) {
  RoutineScheduler::Stop(handle);
}

void Component::StopAllRoutines() {
  RoutineScheduler::StopAllOf(this);
}

bool Component::IsRoutineRunning(RoutineHandle handle) const {
  return RoutineScheduler::IsRunning(handle);
}

}  // namespace engine
