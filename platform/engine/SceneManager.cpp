/*
 * Builds scenes from JSON documents, tracks which are loaded and which is active, and takes them
 * down again. All state sits in TheWorld(). A load first builds the whole object tree detached,
 * then unloads the old scenes in Single mode, attaches the new roots and tells the listeners. An
 * unloaded scene moves to the `unloading` list and is freed once its roots are gone.
 */
#include "platform/engine/SceneManager.h"

#include <algorithm>

#include "platform/engine/Console.h"
#include "platform/engine/DocumentBuild.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Lifecycle.h"

namespace engine {

using detail::Lifecycle;
using detail::TheWorld;

namespace {

std::unique_ptr<Scene>& KeepSlot() {
  return TheWorld().keep;
}

// Paths in a scene start with the name of one of its root objects.
class SceneResolver : public ReferenceResolver {
 public:
  explicit SceneResolver(const std::vector<std::unique_ptr<SceneObject>>& roots) : roots_(roots) {}
  // "/Car/Wheel" looks for a root named "Car" and then for "Wheel" below it. Root names may
  // repeat: if the first "Car" has no such child, the next one is tried.
  SceneObject* FindObject(std::string_view path) const override {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (auto& r : roots_)
      if (r->name() == first)
        if (SceneObject* o = detail::FindBelow(*r, rest)) return o;
    return nullptr;
  }

 private:
  const std::vector<std::unique_ptr<SceneObject>>& roots_;
};

void DestroyRoots(Scene& scene, bool now) {
  // Weak handles: a destroy hook of one root may destroy other roots before the loop reaches them.
  std::vector<Ref<SceneObject>> roots;
  for (SceneObject* root : scene.GetRootObjects()) roots.emplace_back(*root);
  for (auto& root : roots) {
    if (!root) continue;
    if (now)
      Lifecycle::DestroyNow(*root);
    else
      Lifecycle::QueueDestroy(*root);
  }
}

}  // namespace

Scene& SceneManager::ActiveScene() {
  auto& w = TheWorld();
  // There is always a result: the active scene, else the first loaded one, else a new "Untitled"
  // scene, which CreateScene makes active because the slot is empty.
  if (w.active) return *w.active;
  if (!w.scenes.empty()) return *(w.active = w.scenes.front().get());
  return CreateScene("Untitled");
}

bool SceneManager::SetActiveScene(Scene& scene) {
  auto& w = TheWorld();
  // Only a scene in the loaded list can become active; the keep scene and scenes being unloaded
  // are refused.
  for (auto& s : w.scenes)
    if (s.get() == &scene) {
      w.active = &scene;
      return true;
    }
  return false;
}

Scene& SceneManager::CreateScene(std::string name) {
  auto& w = TheWorld();
  // The constructor is private to Scene and its friends, so std::make_unique could not call it.
  std::unique_ptr<Scene> s(new Scene(std::move(name), w.nextSceneHandle++));
  Scene& ref = *s;
  w.scenes.push_back(std::move(s));
  if (!w.active) w.active = &ref;
  return ref;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
  for (auto& s : TheWorld().scenes)
    if (s->name() == name) return s.get();
  return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() {
  std::vector<Scene*> out;
  for (auto& s : TheWorld().scenes) out.push_back(s.get());
  return out;
}

// Created on first use and held outside the `scenes` list. Name lookup, LoadedScenes and a Single
// load therefore pass it by, and UnloadScene reports it as not loaded.
Scene& SceneManager::KeepScene() {
  auto& slot = KeepSlot();
  if (!slot) slot.reset(new Scene("KeepAcrossLoads", TheWorld().nextSceneHandle++));
  return *slot;
}

void SceneManager::UnloadScene(Scene& scene) {
  auto& w = TheWorld();
  auto it =
      std::find_if(w.scenes.begin(), w.scenes.end(), [&](auto& s) { return s.get() == &scene; });
  if (it == w.scenes.end()) {
    Console::Error("UnloadScene: \"" + scene.name() + "\" is not loaded");
    return;
  }
  // The scene leaves the list and gives up the active slot before its objects are destroyed, so
  // destroy hooks already see it as unloaded. Parking it in `unloading` keeps the Scene itself
  // valid while its roots remain.
  std::unique_ptr<Scene> owned = std::move(*it);
  w.scenes.erase(it);
  owned->loaded_ = false;
  if (w.active == &scene) w.active = w.scenes.empty() ? nullptr : w.scenes.front().get();
  w.unloading.push_back(std::move(owned));
  // Inside a frame a hook or routine of the scene may be on the stack: destroy at frame end.
  DestroyRoots(scene, !Engine::inFrame());
  // Frees the scene at once if no roots are left; otherwise it stays parked until a later call
  // finds it empty.
  CollectUnloaded();
}

Scene* SceneManager::LoadScene(const Json& doc, LoadMode mode) {
  std::string name;
  std::vector<std::unique_ptr<SceneObject>> roots;
  detail::TreeBuild build;
  // Everything that can reject the document happens before the world is touched, so a bad document
  // leaves the loaded scenes as they were.
  try {
    if (!doc.is_object()) throw detail::DocumentError("a scene document must be a JSON object");
    auto n = doc.find("name");
    if (n == doc.end() || !n->is_string())
      throw detail::DocumentError("a scene document has no \"name\" string");
    name = n->get<std::string>();
    auto objs = doc.find("objects");
    if (objs != doc.end()) {
      if (!objs->is_array())
        throw detail::DocumentError("\"objects\" of scene \"" + name + "\" must be an array");
      for (const Json& o : *objs) roots.push_back(detail::BuildTree(o, build));
    }
    // References are resolved after all trees are built, so an object may refer to one that comes
    // later in the array.
    detail::ResolveRefs(build, SceneResolver(roots));
  } catch (const detail::DocumentError& e) {
    build.refs.clear();
    Console::Error(std::string("LoadScene failed: ") + e.what());
    return nullptr;
  }

  auto& w = TheWorld();
  if (mode == LoadMode::Single) {
    // Works on a copy of the list, since UnloadScene erases from the original.
    std::vector<Scene*> old = LoadedScenes();
    for (Scene* s : old) UnloadScene(*s);
  }
  Scene& scene = CreateScene(name);
  // Set explicitly because CreateScene fills only an empty slot, and a hook run by the unloading
  // may have made another scene active meanwhile.
  if (mode == LoadMode::Single) w.active = &scene;
  for (auto& r : roots) Lifecycle::AttachRoot(std::move(r), scene);

  w.sceneLoaded.Invoke(scene, mode);
  return &scene;
}

Scene* SceneManager::LoadScene(std::string_view name, LoadMode mode) {
  auto& w = TheWorld();
  std::optional<Json> doc;
  // A registered document wins over the provider, which is asked only when the name is not
  // registered.
  if (auto it = w.registeredScenes.find(name); it != w.registeredScenes.end())
    doc = it->second;
  else if (w.sceneProvider)
    doc = w.sceneProvider(name);
  if (!doc) {
    Console::Error("LoadScene failed: no scene named \"" + std::string(name) + "\"");
    return nullptr;
  }
  // The lookup name is only a fallback: loading "level1" from a document named "Cave" gives a
  // scene called "Cave". The change is made to a copy, so the registered document stays as it was.
  if (doc->is_object() && !doc->contains("name")) (*doc)["name"] = std::string(name);
  return LoadScene(*doc, mode);
}

void SceneManager::RegisterScene(std::string name, Json sceneDocument) {
  TheWorld().registeredScenes[std::move(name)] = std::move(sceneDocument);
}

void SceneManager::SetSceneProvider(std::function<std::optional<Json>(std::string_view)> provider) {
  TheWorld().sceneProvider = std::move(provider);
}

Subscription SceneManager::AddSceneLoadedListener(std::function<void(Scene&, LoadMode)> listener) {
  if (!listener) return {};
  return TheWorld().sceneLoaded.Subscribe([listener = std::move(listener)](Scene& s, LoadMode m) {
    // Listeners run when the scene is already in place, so a std::exception is logged here and
    // does not reach the caller of LoadScene.
    try {
      listener(s, m);
    } catch (const std::exception& e) {
      Console::Exception(std::string(e.what()) + " (in a scene-loaded listener)");
    }
  });
}

void SceneManager::CollectUnloaded() {
  // Holds the finished scenes until return, so they are freed after the list has been tidied.
  std::vector<std::unique_ptr<Scene>> done;
  auto& u = TheWorld().unloading;
  for (auto& s : u)
    if (s->roots_.empty()) done.push_back(std::move(s));
  std::erase_if(u, [](auto& s) { return !s; });
}

void SceneManager::DestroyAll() {
  auto& w = TheWorld();
  // Destroy with hooks; hooks may create objects again, so a few passes, then free the rest.
  for (int pass = 0; pass < 4; ++pass) {
    bool any = false;
    std::vector<Scene*> all = LoadedScenes();
    if (w.keep) all.push_back(w.keep.get());
    for (auto& s : w.unloading) all.push_back(s.get());
    for (Scene* s : all) {
      // Counted before destruction, so a pass that had work is followed by another. If hooks
      // create objects in pass one, pass two destroys them and pass three finds nothing and ends
      // the loop; four passes is the limit.
      if (s->rootCount() > 0) any = true;
      DestroyRoots(*s, true);
    }
    Lifecycle::ReapDestroyed();
    if (!any) break;
  }
  w.active = nullptr;
  std::vector<std::unique_ptr<Scene>> scenes;
  // Swapped out first, so `scenes` is already empty while the remaining scenes are being freed.
  scenes.swap(w.scenes);
  scenes.clear();
  w.keep.reset();
  w.unloading.clear();
  w.registeredScenes.clear();
  w.sceneProvider = nullptr;
  w.sceneLoaded.Clear();
  w.nextSceneHandle = 1;
}

}  // namespace engine
