#pragma once
// A named node of a scene: active flag, tag, layer, a Transform and its components. Root
// objects are owned by their Scene, the others by their parent Transform; components by the
// object. Hold Ref<SceneObject> / Ref<Component> across frames, raw pointers only briefly.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"

namespace engine {

class Scene;

class SceneObject : public Trackable {
 public:
  // A new active root object in `scene` (default: the active scene).
  static SceneObject& Create(std::string name, Scene* scene = nullptr);
  // A new active object under `parent` (local position zero, identity rotation, unit scale).
  static SceneObject& Create(std::string name, Transform& parent);

  // The first active object with this name; a path "a/b/c" starts at a root object.
  static SceneObject* Find(std::string_view nameOrPath);
  static std::vector<SceneObject*> FindWithTag(std::string_view tag);

  ~SceneObject() override;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  void SetActive(bool active);
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;

  Transform& GetTransform() const { return *transform_; }
  Scene* scene() const { return scene_; }
  bool destroyPending() const { return destroyPending_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    if constexpr (std::is_copy_constructible_v<T>) c->cloner_ = &Component::CloneAs<T>;
    T& ref = *c;
    AttachComponent(std::move(c));
    return ref;
  }
  // Adds an already constructed component (used by the type registry and cloning).
  Component& AttachComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending_) out.push_back(t);
    return out;
  }
  // Calls fn(T&) for each T in component order without allocating (per-frame walks); fn must
  // not add components to this object.
  template <class T, class F>
  void ForEachComponent(F&& fn) const {
    for (size_t i = 0; i < components_.size(); ++i)
      if (auto* t = dynamic_cast<T*>(components_[i].get()); t && !components_[i]->destroyPending_)
        fn(*t);
  }
  // This object first, then its descendants depth-first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    for (SceneObject* o : Descendants(includeInactive))
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    for (SceneObject* o : Descendants(includeInactive))
      for (T* t : o->GetComponents<T>()) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->Parent())
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  // All components in the order they were added (the Transform first).
  std::vector<Component*> Components() const;
  // This object and its descendants, depth-first, pre-order. Without includeInactive,
  // subtrees of inactive objects are skipped.
  std::vector<SceneObject*> Descendants(bool includeInactive) const;
  SceneObject* Parent() const;

 private:
  friend class Scene;
  friend class SceneManager;
  friend class Transform;
  friend struct detail::Lifecycle;
  explicit SceneObject(std::string name);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool destroyPending_ = false;
  bool dying_ = false;      // inside its destruction: hooks running, no longer active
  Scene* scene_ = nullptr;  // null while detached (under construction by a loader)
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
};

// Deferred to the end of the frame (frame step 10). Destroying a Transform is refused.
void Destroy(SceneObject& object);
void Destroy(Component& component);
// At once: OnDisable / OnDestroyed run now and the object is freed before the call returns.
void DestroyImmediate(SceneObject& object);
void DestroyImmediate(Component& component);
// Moves a root object (or the root of a child's hierarchy) to the keep-across-loads scene, so
// single scene loads leave it alone.
void DontDestroyOnLoad(SceneObject& object);

// Components of type T on objects active in the hierarchy of loaded scenes (including the
// keep-across-loads scene), in creation order; includeInactive widens to every object.
std::vector<Component*> AllComponents(bool includeInactive);
// The same into `out` (cleared first, capacity kept), for per-frame walks that must not allocate.
void AllComponents(bool includeInactive, std::vector<Component*>& out);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  for (Component* c : AllComponents(includeInactive))
    if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
  for (Component* c : AllComponents(includeInactive))
    if (T* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}
template <class T>
std::vector<T*> Component::GetComponents() const {
  return owner_->GetComponents<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return owner_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace engine
