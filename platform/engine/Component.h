#pragma once
// A behaviour attached to a scene object. The engine calls its hooks:
//   OnCreate       once, when the component exists on an object active in the hierarchy (at
//                  AddComponent, or when an inactive object first becomes active); whether or
//                  not the component itself is enabled;
//   OnEnable       each time it becomes enabled and active in the hierarchy (after OnCreate);
//   OnDisable      each time it stops being so, and before destruction; stops its routines;
//   OnFirstEnable  once, at the start of the first frame after it was first enabled, before
//                  its first OnFrame;
//   OnFrame / OnLateFrame / OnGui   each frame while enabled (and after OnFirstEnable);
//   OnDestroyed    at destruction, only if OnCreate ran;
//   OnApplicationQuit   when the application quits.
// An exception escaping a hook is logged through Console::Exception and does not stop the frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace engine {

class SceneObject;
class Transform;

namespace detail {
struct Lifecycle;
}

class Component : public Trackable {
 public:
  Component() = default;
  ~Component() override;
  Component& operator=(const Component&) = delete;

  SceneObject& Object() const { return *owner_; }
  Transform& GetTransform() const;
  const std::string& name() const;  // the object's name

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;

  // Runs `routine` at once up to its first suspension; afterwards it is resumed by the frame loop.
  // Refused (error logged, empty handle) while the component is not active and enabled.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();  // safe from inside one of this component's routines
  bool IsRoutineRunning(RoutineHandle handle) const;

  // True between Destroy() and the end-of-frame reaping.
  bool destroyPending() const { return destroyPending_; }

 protected:
  // Copying (used by Instantiate of an existing object) gives a fresh, unattached component.
  Component(const Component& o) : Trackable(o), enabled_(o.enabled_) {}

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnFirstEnable() {}
  virtual void OnFrame() {}
  virtual void OnLateFrame() {}
  virtual void OnGui() {}
  virtual void OnDestroyed() {}
  virtual void OnApplicationQuit() {}

 private:
  friend class SceneObject;
  friend class TypeRegistry;
  friend struct detail::Lifecycle;
  using Cloner = std::unique_ptr<Component> (*)(const Component&);

  template <class T>
  static std::unique_ptr<Component> CloneAs(const Component& c) {
    return std::unique_ptr<Component>(new T(static_cast<const T&>(c)));
  }

  SceneObject* owner_ = nullptr;
  Cloner cloner_ = nullptr;
  size_t slot_ = static_cast<size_t>(-1);  // place in the creation-ordered world list
  bool enabled_ = true;
  bool created_ = false;       // OnCreate ran
  bool enabledState_ = false;  // OnEnable delivered, OnDisable not yet
  bool started_ = false;       // OnFirstEnable ran
  bool startQueued_ = false;
  bool destroyPending_ = false;
  bool quitNotified_ = false;
};

}  // namespace engine

#include "platform/engine/SceneObject.h"  // template definitions of GetComponent & co.
