#pragma once
// Conveniences on scene objects and components.

#include <cstdint>

#include "platform/engine/SceneObject.h"

namespace korvo {

class MethodExtensionForKorvo {
 public:
  // The object's T component, added when missing; enabled in every case.
  template <class T>
  static T& GetOrAddComponent(engine::SceneObject& object) {
    T* component = object.GetComponent<T>();
    if (!component) component = &object.AddComponent<T>();
    component->SetEnabled(true);
    return *component;
  }

  // The T component of `component`'s object, added when missing; enabled only when `enable` is
  // set (otherwise its enabled flag is left as it is).
  template <class T>
  static T& GetOrAddComponent(engine::Component& component, bool enable = false) {
    engine::SceneObject& object = component.Object();
    T* found = object.GetComponent<T>();
    if (!found) found = &object.AddComponent<T>();
    if (enable) found->SetEnabled(true);
    return *found;
  }

  // Sets the layer of every object of the hierarchy that is active; inactive objects and
  // everything below them keep their layers.
  static void setLayer(engine::SceneObject& object, int32_t layer);
};

}  // namespace korvo
