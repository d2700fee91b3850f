/*
 * Creates, finds, switches and destroys the nodes of the scene tree. A new object starts detached
 * and is then attached by Lifecycle, as a root or under a parent; component registration,
 * activation changes and destruction also go through Lifecycle, after this code has set its own
 * fields. Name and tag searches share one scene order and skip inactive objects. Whether an object
 * is active in the hierarchy is worked out on each call by walking up its parents.
 */
#include "platform/engine/SceneObject.h"

#include "platform/engine/Console.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/SceneManager.h"

namespace engine {

using detail::Lifecycle;
using detail::TheWorld;

// The Transform takes slot 0 of components_, so the destructor, which pops from the back, frees it
// last. owner_ is set before Register, as in AttachComponent.
SceneObject::SceneObject(std::string name) : name_(std::move(name)) {
  auto t = std::make_unique<Transform>();
  transform_ = t.get();
  t->owner_ = this;
  Lifecycle::Register(*t);
  components_.push_back(std::move(t));
}

// The explicit loop fixes the order, which a vector's own destructor does not promise.
SceneObject::~SceneObject() {
  MarkDead();
  // Components go last-added first; the Transform (and with it the children) last of all.
  while (!components_.empty()) components_.pop_back();
}

SceneObject& SceneObject::Create(std::string name, Scene* scene) {
  Scene& s = scene ? *scene : SceneManager::ActiveScene();
  return Lifecycle::AttachRoot(Lifecycle::NewDetached(std::move(name)), s);
}

SceneObject& SceneObject::Create(std::string name, Transform& parent) {
  return Lifecycle::AttachUnder(Lifecycle::NewDetached(std::move(name)), parent);
}

namespace {

// A plain name is compared with the root and its active descendants, depth-first. A path is split
// at the first slash: "Canvas/Title" needs a root "Canvas", and "Title" is then resolved below it.
// If that fails, later roots with the same name are still tried.
SceneObject* FindInScene(Scene& scene, std::string_view nameOrPath) {
  size_t slash = nameOrPath.find('/');
  std::string_view first = nameOrPath.substr(0, slash);
  for (SceneObject* root : scene.GetRootObjects()) {
    if (!root->activeInHierarchy()) continue;
    if (slash == std::string_view::npos) {
      for (SceneObject* o : root->Descendants(false))
        if (o->name() == nameOrPath) return o;
    } else if (root->name() == first) {
      // Transform::Find ignores the active flags, so the result is checked afterwards. "Canvas/"
      // leaves an empty rest, for which Find returns null.
      Transform* t = root->GetTransform().Find(nameOrPath.substr(slash + 1));
      if (t && t->Object().activeInHierarchy()) return &t->Object();
    }
  }
  return nullptr;
}

std::vector<Scene*> SearchOrder() {
  std::vector<Scene*> scenes = SceneManager::LoadedScenes();
  scenes.push_back(&SceneManager::KeepScene());
  return scenes;
}

}  // namespace

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
  // "/Canvas/Title" is looked up as "Canvas/Title"; with the slash kept, the first part would be
  // empty.
  if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
  for (Scene* s : SearchOrder())
    if (SceneObject* o = FindInScene(*s, nameOrPath)) return o;
  return nullptr;
}

std::vector<SceneObject*> SceneObject::FindWithTag(std::string_view tag) {
  std::vector<SceneObject*> out;
  for (Scene* s : SearchOrder())
    for (SceneObject* root : s->GetRootObjects())
      for (SceneObject* o : root->Descendants(false))
        if (o->tag_ == tag) out.push_back(o);
  return out;
}

// The flag is written before the refresh because activeInHierarchy reads it. Setting the current
// value again triggers no refresh.
void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Lifecycle::RefreshActivation(*this);
}

// One inactive or dying ancestor is enough to make the whole subtree inactive. A detached object
// has no scene and so is not active either.
bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->Parent())
    if (!o->activeSelf_ || o->dying_) return false;
  return scene_ != nullptr;
}

// The pointer must not be null, and a component that already has an owner throws. `c` stays valid
// after the move, since only the owning pointer changes place. The refresh comes last, when the
// component is already in components_ and can be found there.
Component& SceneObject::AttachComponent(std::unique_ptr<Component> component) {
  Component& c = *component;
  if (c.owner_) throw std::logic_error("component is already attached to an object");
  c.owner_ = this;
  Lifecycle::Register(c);
  components_.push_back(std::move(component));
  Lifecycle::RefreshComponent(c);
  return c;
}

std::vector<Component*> SceneObject::Components() const {
  std::vector<Component*> out;
  for (auto& c : components_) out.push_back(c.get());
  return out;
}

namespace {
// Looks only at each object's own flag, so the caller must check the ancestors of the starting
// object.
void Collect(const SceneObject& o, bool includeInactive, std::vector<SceneObject*>& out) {
  if (!includeInactive && !o.activeSelf()) return;
  out.push_back(const_cast<SceneObject*>(&o));
  Transform& t = o.GetTransform();
  for (int i = 0; i < t.childCount(); ++i) Collect(t.GetChild(i)->Object(), includeInactive, out);
}
}  // namespace

std::vector<SceneObject*> SceneObject::Descendants(bool includeInactive) const {
  std::vector<SceneObject*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  Collect(*this, includeInactive, out);
  return out;
}

SceneObject* SceneObject::Parent() const {
  Transform* p = transform_->parent();
  return p ? &p->Object() : nullptr;
}

void Destroy(SceneObject& object) {
  Lifecycle::QueueDestroy(object);
}
void Destroy(Component& component) {
  Lifecycle::QueueDestroy(component);
}
void DestroyImmediate(SceneObject& object) {
  Lifecycle::DestroyNow(object);
}
void DestroyImmediate(Component& component) {
  Lifecycle::DestroyNow(component);
}

// Does nothing when the hierarchy is already in the keep-across-loads scene or is still detached.
void DontDestroyOnLoad(SceneObject& object) {
  SceneObject& root = object.GetTransform().root().Object();
  Scene& keep = SceneManager::KeepScene();
  if (root.scene() == &keep || !root.scene()) return;
  Lifecycle::MoveRoot(root, keep);
}

std::vector<Component*> AllComponents(bool includeInactive) {
  std::vector<Component*> out;
  AllComponents(includeInactive, out);
  return out;
}

// Skips null entries, components waiting for destruction and objects outside a loaded scene.
// Object() is called on the rest, which is why owner_ has to be set before a component is
// registered.
void AllComponents(bool includeInactive, std::vector<Component*>& out) {
  out.clear();
  for (Component* c : TheWorld().components) {
    if (!c || c->destroyPending()) continue;
    SceneObject& o = c->Object();
    if (!o.scene() || !o.scene()->isLoaded()) continue;
    if (!includeInactive && !o.activeInHierarchy()) continue;
    out.push_back(c);
  }
}

}  // namespace engine
