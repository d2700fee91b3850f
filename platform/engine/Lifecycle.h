#pragma once
// Internal to the engine: the world's bookkeeping (creation-ordered component list, start and
// destroy queues, scenes) and the delivery of component hooks.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"

namespace engine {

enum class LoadMode;

namespace detail {

struct World {
  // Creation order; destroyed components leave a null until the next compaction.
  std::vector<Component*> components;
  int iterating = 0;
  std::vector<Ref<Component>> startQueue;
  std::vector<Ref<SceneObject>> destroyObjects;
  std::vector<Ref<Component>> destroyComponents;

  std::vector<std::unique_ptr<Scene>> scenes;  // loaded, in load order
  std::unique_ptr<Scene> keep;
  std::vector<std::unique_ptr<Scene>> unloading;
  Scene* active = nullptr;
  int nextSceneHandle = 1;
  std::map<std::string, Json, std::less<>> registeredScenes;
  std::function<std::optional<Json>(std::string_view)> sceneProvider;
  Event<Scene&, LoadMode> sceneLoaded;

  ~World();
};

World& TheWorld();

struct Lifecycle {
  static void Register(Component& c);
  static void Unregister(Component& c);
  static void Compact();

  // Runs a hook, logging an escaping exception.
  static void Guard(Component& c, void (Component::*hook)());
  static void Call(Component& c, void (Component::*hook)()) { Guard(c, hook); }

  // Delivers OnCreate / OnEnable / OnDisable to a subtree after its active state may have changed.
  static void RefreshActivation(SceneObject& root);
  static void RefreshComponent(Component& c);
  static void SetEnabled(Component& c, bool enabled);

  static void RunFirstEnables();  // step 2
  static void RunEach(void (Component::*hook)());
  static void RunFrame() { RunEach(&Component::OnFrame); }          // step 4
  static void RunLateFrame() { RunEach(&Component::OnLateFrame); }  // step 8
  static void RunGui() { RunEach(&Component::OnGui); }              // step 9
  static void ReapDestroyed();                                      // step 10
  static void NotifyQuit();

  static void QueueDestroy(SceneObject& o);
  static void QueueDestroy(Component& c);
  static void DestroyNow(SceneObject& o);
  static void DestroyNow(Component& c);

  // Object trees built by loaders: detached (no scene, so inactive and hook-free) until attached.
  static std::unique_ptr<SceneObject> NewDetached(std::string name);
  static SceneObject& AttachRoot(std::unique_ptr<SceneObject> root, Scene& scene);
  static SceneObject& AttachUnder(std::unique_ptr<SceneObject> root, Transform& parent);
  static void SetSceneRecursive(SceneObject& o, Scene* scene);
  // Takes an object out of its owner (parent's children or scene roots).
  static std::unique_ptr<SceneObject> Detach(SceneObject& o);
  static void MoveRoot(SceneObject& root, Scene& to);
  static std::vector<std::unique_ptr<SceneObject>>& ChildrenOf(Transform& t) { return t.children_; }
  static std::vector<std::unique_ptr<SceneObject>>& RootsOf(Scene& s) { return s.roots_; }

  // For trees under construction (detached, so no hooks run).
  static void SetActiveSelfQuietly(SceneObject& o, bool active) { o.activeSelf_ = active; }
  static void AdoptDetached(std::unique_ptr<SceneObject> child, Transform& parent);
  static std::unique_ptr<Component> CloneComponent(const Component& c) {
    return c.cloner_ ? c.cloner_(c) : nullptr;
  }

  static void ResetQueues();
};

}  // namespace detail
}  // namespace engine
