/*
 * Delivers component hooks and manages the ownership of object trees. Attaching a tree runs
 * RefreshActivation, which creates and enables its components and queues them for RunFirstEnables;
 * from then on RunEach calls their per-frame hooks. Destruction is either queued until
 * ReapDestroyed or done at once by DestroyNow. Any hook may destroy components or objects, so the
 * code sets its state flags before calling a hook, walks snapshots of weak handles and checks them
 * again afterwards. The shared state is the World of the current Context, used on the main thread
 * only.
 */
#include "platform/engine/Lifecycle.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Routine.h"

namespace engine::detail {

World::~World() {
  // Free the objects while the lists their destructors touch still exist.
  unloading.clear();
  scenes.clear();
  keep.reset();
}

Owned<World> NewWorld() {
  return MakeOwned(new World);
}

World& TheWorld() {
  KORVO_ASSERT_MAIN_THREAD("the scene world");
  return Context::Current().world();
}

namespace {

constexpr size_t kNoSlot = static_cast<size_t>(-1);

void LogHookException(const Component& c, const char* what) {
  std::string owner = c.alive() ? c.name() : std::string("?");
  Console::Exception(std::string(what) + " (in a component of \"" + owner + "\")");
}

// Lists parents before their children, so the first entry is the root itself.
void Subtree(SceneObject& o, std::vector<Ref<SceneObject>>& out) {
  out.emplace_back(o);
  Transform& t = o.GetTransform();
  for (int i = 0; i < t.childCount(); ++i) Subtree(t.GetChild(i)->Object(), out);
}

}  // namespace

void Lifecycle::Register(Component& c) {
  auto& w = TheWorld();
  c.slot_ = w.components.size();
  w.components.push_back(&c);
}

// Leaves a null instead of erasing, so the indexes of a running loop and the slots of other
// components stay valid.
void Lifecycle::Unregister(Component& c) {
  auto& w = TheWorld();
  if (c.slot_ != kNoSlot && c.slot_ < w.components.size() && w.components[c.slot_] == &c)
    w.components[c.slot_] = nullptr;
  c.slot_ = kNoSlot;
}

// Closes the gaps in order and updates the slots: [A, null, B] becomes [A, B] and B moves from
// slot 2 to 1. It waits while any loop is running, since moving entries would make that loop skip
// some.
void Lifecycle::Compact() {
  auto& w = TheWorld();
  if (w.iterating > 0) return;
  size_t out = 0;
  for (size_t i = 0; i < w.components.size(); ++i) {
    Component* c = w.components[i];
    if (!c) continue;
    c->slot_ = out;
    w.components[out++] = c;
  }
  w.components.resize(out);
}

// An exception ends only this hook, and the caller carries on with the next component. The hook
// may have destroyed the component, so callers that go on using it hold a Ref and test it.
void Lifecycle::Guard(Component& c, void (Component::*hook)()) {
  try {
    (c.*hook)();
  } catch (const std::exception& e) {
    LogHookException(c, e.what());
  } catch (...) {
    LogHookException(c, "unknown exception");
  }
}

// Brings one component in line with its flags and its object's active state, running only the
// hooks that are due. OnCreate runs once, on first activation, even if the component itself is
// disabled; calling this again with nothing changed does nothing.
void Lifecycle::RefreshComponent(Component& comp) {
  Ref<Component> c(comp);
  SceneObject& o = comp.Object();
  if (o.activeInHierarchy() && !comp.destroyPending_ && !comp.created_) {
    comp.created_ = true;
    Guard(comp, &Component::OnCreate);
    if (!c) return;
  }
  // Worked out after OnCreate, which may have changed any of these flags.
  bool shouldRun = comp.created_ && comp.enabled_ && !comp.destroyPending_ && o.activeInHierarchy();
  if (shouldRun && !comp.enabledState_) {
    comp.enabledState_ = true;
    Guard(comp, &Component::OnEnable);
    if (!c) return;
    // OnEnable may have disabled the component again, and startQueued_ keeps it from being queued
    // twice.
    if (!comp.started_ && !comp.startQueued_ && comp.enabledState_) {
      comp.startQueued_ = true;
      TheWorld().startQueue.push_back(c);
    }
  } else if (!shouldRun && comp.enabledState_) {
    comp.enabledState_ = false;
    RoutineScheduler::StopAllOf(&comp);
    Guard(comp, &Component::OnDisable);
  }
}

void Lifecycle::RefreshActivation(SceneObject& root) {
  Ref<SceneObject> self(root);
  std::vector<Ref<Component>> comps;
  for (auto& c : root.components_) comps.emplace_back(*c);
  for (auto& c : comps) {
    if (!self) return;
    if (c) RefreshComponent(*c);
  }
  if (!self) return;
  // Collected after the component hooks, so children they added or removed are taken into account.
  std::vector<Ref<SceneObject>> children;
  Transform& t = root.GetTransform();
  for (int i = 0; i < t.childCount(); ++i) children.emplace_back(t.GetChild(i)->Object());
  for (auto& ch : children)
    if (ch) RefreshActivation(*ch);
}

void Lifecycle::SetEnabled(Component& c, bool enabled) {
  if (c.enabled_ == enabled) return;
  c.enabled_ = enabled;
  // Before creation only the flag is stored; RefreshComponent reads it when the object becomes
  // active.
  if (c.owner_ && c.created_) RefreshComponent(c);
}

void Lifecycle::RunFirstEnables() {
  auto& w = TheWorld();
  std::vector<Ref<Component>> queue;
  // Components queued by the hooks below go into the fresh queue and wait for the next run.
  queue.swap(w.startQueue);
  for (auto& r : queue) {
    Component* c = r.Get();
    if (!c) continue;
    // Cleared even if the component is now disabled, so enabling it later queues it again.
    c->startQueued_ = false;
    if (c->enabledState_ && !c->started_) {
      c->started_ = true;
      Guard(*c, &Component::OnFirstEnable);
    }
  }
}

void Lifecycle::RunEach(void (Component::*hook)()) {
  auto& w = TheWorld();
  ++w.iterating;
  // Uses an index and reads the size each time, because a hook may register components and make
  // the vector reallocate.
  for (size_t i = 0; i < w.components.size(); ++i) {
    Component* c = w.components[i];
    if (c && c->started_ && c->enabledState_) Guard(*c, hook);
  }
  --w.iterating;
  Compact();
}

void Lifecycle::NotifyQuit() {
  auto& w = TheWorld();
  ++w.iterating;
  for (size_t i = 0; i < w.components.size(); ++i) {
    Component* c = w.components[i];
    // Disabled components are told too, as long as they were created; the flag keeps a second call
    // from repeating the hook.
    if (c && c->created_ && !c->quitNotified_) {
      c->quitNotified_ = true;
      Guard(*c, &Component::OnApplicationQuit);
    }
  }
  --w.iterating;
  Compact();
}

// Only marks and queues. The object stays in its tree until ReapDestroyed, and the mark keeps it
// from being queued twice.
void Lifecycle::QueueDestroy(SceneObject& o) {
  if (o.destroyPending_ || o.dying_) return;
  o.destroyPending_ = true;
  TheWorld().destroyObjects.emplace_back(o);
}

void Lifecycle::QueueDestroy(Component& c) {
  if (dynamic_cast<Transform*>(&c)) {
    Console::Error("A Transform cannot be destroyed on its own; destroy its object instead");
    return;
  }
  if (c.destroyPending_) return;
  c.destroyPending_ = true;
  TheWorld().destroyComponents.emplace_back(c);
}

void Lifecycle::ReapDestroyed() {
  auto& w = TheWorld();
  // Hooks run here may destroy more; keep going until nothing is pending.
  while (!w.destroyComponents.empty() || !w.destroyObjects.empty()) {
    // The queue is swapped out first, as a hook may add to it during the walk.
    std::vector<Ref<Component>> comps;
    comps.swap(w.destroyComponents);
    for (auto& c : comps)
      if (c) DestroyNow(*c);
    std::vector<Ref<SceneObject>> objs;
    objs.swap(w.destroyObjects);
    for (auto& o : objs)
      if (o) DestroyNow(*o);
  }
  Compact();
}

// Runs OnDisable, then OnDestroyed, each only if its counterpart had run, and then frees the
// component. A component that was never created gets neither hook.
void Lifecycle::DestroyNow(Component& comp) {
  if (dynamic_cast<Transform*>(&comp)) {
    Console::Error("A Transform cannot be destroyed on its own; destroy its object instead");
    return;
  }
  Ref<Component> c(comp);
  comp.destroyPending_ = true;
  RoutineScheduler::StopAllOf(&comp);
  if (comp.enabledState_) {
    comp.enabledState_ = false;
    Guard(comp, &Component::OnDisable);
    if (!c) return;
  }
  if (comp.created_) {
    comp.created_ = false;
    Guard(comp, &Component::OnDestroyed);
    if (!c) return;
  }
  // The hooks above may have started new routines.
  RoutineScheduler::StopAllOf(&comp);
  SceneObject& o = comp.Object();
  auto it = std::find_if(o.components_.begin(), o.components_.end(),
                         [&](const std::unique_ptr<Component>& p) { return p.get() == &comp; });
  if (it == o.components_.end()) return;
  // Taken out of the list before it is freed, so its destructor runs with the list already
  // consistent.
  std::unique_ptr<Component> doomed = std::move(*it);
  o.components_.erase(it);
  doomed.reset();  // the destructor unregisters and kills the token
  Compact();
}

void Lifecycle::DestroyNow(SceneObject& obj) {
  if (obj.dying_) return;
  std::vector<Ref<SceneObject>> tree;
  Subtree(obj, tree);
  // Marks the whole tree before any hook runs, so a nested DestroyNow or QueueDestroy on one of
  // its objects returns at once.
  for (auto& o : tree) {
    o->dying_ = true;
    o->destroyPending_ = true;
  }
  // Everything is disabled first, then told it is destroyed. Hooks may destroy components or
  // objects of the tree, so each pass walks weak handles.
  auto eachComponent = [&tree](auto&& visit) {
    for (auto& o : tree) {
      if (!o) continue;
      std::vector<Ref<Component>> comps;
      for (auto& c : o->components_) comps.emplace_back(*c);
      for (auto& c : comps) {
        if (!c) continue;
        RoutineScheduler::StopAllOf(c.Get());
        visit(*c);
      }
    }
  };
  eachComponent([](Component& c) {
    if (!c.enabledState_) return;
    c.enabledState_ = false;
    Guard(c, &Component::OnDisable);
  });
  eachComponent([](Component& c) {
    if (!c.created_) return;
    c.created_ = false;
    Guard(c, &Component::OnDestroyed);
  });
  if (!tree.front()) return;  // a hook already freed it
  // Children are owned through their parent's children_, so freeing the root frees the whole tree.
  std::unique_ptr<SceneObject> doomed = Detach(obj);
  doomed.reset();
  Compact();
}

std::unique_ptr<SceneObject> Lifecycle::NewDetached(std::string name) {
  std::unique_ptr<SceneObject> o(new SceneObject(std::move(name)));
  return o;
}

void Lifecycle::SetSceneRecursive(SceneObject& o, Scene* scene) {
  o.scene_ = scene;
  Transform& t = o.GetTransform();
  for (auto& ch : t.children_) SetSceneRecursive(*ch, scene);
}

// Activation comes last, so hooks already see the new owner and scene.
SceneObject& Lifecycle::AttachRoot(std::unique_ptr<SceneObject> root, Scene& scene) {
  SceneObject& o = *root;
  o.transform_->parent_ = nullptr;
  scene.roots_.push_back(std::move(root));
  SetSceneRecursive(o, &scene);
  o.transform_->version_++;
  RefreshActivation(o);
  return o;
}

SceneObject& Lifecycle::AttachUnder(std::unique_ptr<SceneObject> root, Transform& parent) {
  SceneObject& o = *root;
  o.transform_->parent_ = &parent;
  parent.children_.push_back(std::move(root));
  SetSceneRecursive(o, parent.Object().scene_);
  o.transform_->version_++;
  RefreshActivation(o);
  return o;
}

// Searches the parent's children, or the scene's roots if there is no parent, and returns null if
// the object is in neither. scene_ is left as it was; the attaching code sets it.
std::unique_ptr<SceneObject> Lifecycle::Detach(SceneObject& o) {
  auto take = [&](std::vector<std::unique_ptr<SceneObject>>& v) -> std::unique_ptr<SceneObject> {
    auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &o; });
    if (it == v.end()) return nullptr;
    auto out = std::move(*it);
    v.erase(it);
    return out;
  };
  std::unique_ptr<SceneObject> out;
  if (Transform* p = o.transform_->parent_) {
    out = take(p->children_);
  } else if (o.scene_) {
    out = take(o.scene_->roots_);
  }
  o.transform_->parent_ = nullptr;
  return out;
}

// Unlike AttachUnder, runs no hooks; they come when the finished tree is attached.
void Lifecycle::AdoptDetached(std::unique_ptr<SceneObject> child, Transform& parent) {
  SceneObject& o = *child;
  o.transform_->parent_ = &parent;
  parent.children_.push_back(std::move(child));
  SetSceneRecursive(o, parent.Object().scene_);
}

// Changes owner and scene only: no hooks run, and created or enabled components stay so.
void Lifecycle::MoveRoot(SceneObject& root, Scene& to) {
  std::unique_ptr<SceneObject> owned = Detach(root);
  if (!owned) return;
  to.roots_.push_back(std::move(owned));
  SetSceneRecursive(root, &to);
}

// The queues hold weak handles, so clearing them frees no object and runs no hook.
void Lifecycle::ResetQueues() {
  auto& w = TheWorld();
  w.startQueue.clear();
  w.destroyObjects.clear();
  w.destroyComponents.clear();
  Compact();
}

}  // namespace engine::detail
