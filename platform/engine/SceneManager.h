#pragma once
// Loaded scenes, the active scene and the keep-across-loads scene.
//
// A scene document: {"name": "Login", "objects": [<object document>, ...]} (object documents:
// see Document.h). Reference paths in a scene start with a root object's name ("Canvas/Title").
// A single load unloads every loaded scene except the keep-across-loads one and makes the new
// scene active; an additive load adds it. Objects of unloaded scenes are destroyed at the end of
// the current frame (at once when called outside a frame).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TypeRegistry.h"

namespace engine {

enum class LoadMode { Single, Additive };

class SceneManager {
 public:
  // The active scene; an empty scene "Untitled" is created when none is loaded.
  static Scene& ActiveScene();
  static bool SetActiveScene(Scene& scene);     // false if it is not loaded
  static Scene& CreateScene(std::string name);  // empty, loaded additively
  static Scene* GetSceneByName(std::string_view name);
  static std::vector<Scene*> LoadedScenes();  // load order, without the keep-across-loads scene
  static int sceneCount() { return static_cast<int>(LoadedScenes().size()); }
  static Scene& KeepScene();  // "KeepAcrossLoads"

  // Builds the scene from its document; nullptr with an error line if the document is bad
  // (then nothing was unloaded).
  static Scene* LoadScene(const Json& sceneDocument, LoadMode mode = LoadMode::Single);
  // By name: a document registered with RegisterScene, else the provider's.
  static Scene* LoadScene(std::string_view name, LoadMode mode = LoadMode::Single);
  static Scene* LoadScene(const char* name, LoadMode mode = LoadMode::Single) {
    return LoadScene(std::string_view(name), mode);
  }
  static Scene* LoadScene(const std::string& name, LoadMode mode = LoadMode::Single) {
    return LoadScene(std::string_view(name), mode);
  }
  static void RegisterScene(std::string name, Json sceneDocument);
  static void SetSceneProvider(std::function<std::optional<Json>(std::string_view name)> provider);
  static void UnloadScene(Scene& scene);

  // Runs after each load while the subscription lives.
  [[nodiscard]] static Subscription AddSceneLoadedListener(
      std::function<void(Scene&, LoadMode)> listener);

  // Frees unloaded scenes whose objects are gone (the frame loop calls this).
  static void CollectUnloaded();
  // Destroys everything (hooks run), forgets registered scenes and the provider; the context
  // calls this when it ends.
  static void DestroyAll();
};

}  // namespace engine
