#pragma once
// Named pools of reusable scene objects for the game logic, over the pool package
// (platform/pool), plus small caches of assets loaded by name. One instance per engine context
// (Instance, or App::SpawnPoolManager()).
//
// Pools are held weakly: a pool that a scene load destroyed (one not kept across loads) counts
// as absent everywhere, is forgotten at the next look-up, and AddSpawnPool makes it anew. Every
// template sub-pool made here preloads over one frame and culls despawned instances above its
// threshold, at most 5 per pass every 10 seconds. A template loaded by folder and name whose
// document names itself otherwise keeps the document's name for its sub-pool; spawning by the
// same folder and name finds that sub-pool and loads nothing again. Main thread only.
//
// Caches: clips of Spawn_AudioClip hold their load handles, given back when DespawnAll or
// Clear empties the cache; textures of LoadTexture are kept for the context, keyed by
// folder + "/" + name (the same name in two folders is two textures).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets/AudioClip.h"
#include "platform/assets/Handles.h"
#include "platform/assets/Texture2D.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Context.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/pool/SpawnPool.h"
#include "platform/render/Material.h"

namespace korvo {

class SpawnPoolManager {
 public:
  // The current context's (its slot): gone with the context, giving its clips back first.
  static SpawnPoolManager& Instance();
  SpawnPoolManager() = default;
  ~SpawnPoolManager() { ClearAudioClips(); }
  SpawnPoolManager(const SpawnPoolManager&) = delete;
  SpawnPoolManager& operator=(const SpawnPoolManager&) = delete;

  // The pools this manager created, by name (a dead Ref: destroyed by a scene load).
  std::map<std::string, engine::Ref<pool::SpawnPool>, std::less<>> m_mapPool;
  std::unordered_map<std::string, std::shared_ptr<assets::AudioClip>> m_audioClips;
  std::unordered_map<std::string, std::shared_ptr<assets::Texture2D>> m_textures;
  // Keyed by folder + "/" + name, as the textures are: one name in two folders is two materials.
  std::unordered_map<std::string, std::shared_ptr<render::Material>> m_materials;

  void Init() {}

  // Pools.
  bool AddSpawnPool(std::string_view poolName, bool dontDestroyOnLoad);
  bool ContainsSpawnPool(std::string_view poolName);
  void RemoveSpawnPool(std::string_view poolName);
  bool Contains(std::string_view poolName, std::string_view prefabName);
  // Despawns every instance of the pool (when present), then empties the clip cache.
  void DespawnAll(std::string_view poolName);
  // Destroys every instance and sub-pool of the pool (when present; the pool stays), then
  // empties the clip cache.
  void Clear(std::string_view poolName);

  // Sub-pools.
  bool CreatePrefabPool(std::string_view poolName, engine::SceneObject* prefab,
                        int preloadAmount = 1, int cullAbove = 10);
  bool CreatePrefabPool(std::string_view poolName, std::unique_ptr<pool::PrefabPool> prefabPool);
  bool CreatePrefabPool(std::string_view poolName, bool dontDestroyOnLoad,
                        std::unique_ptr<pool::PrefabPool> prefabPool);
  // Every object template of a folder of the built-in resources; other files are refused.
  void onPreloadRes(std::string_view poolName, std::string_view folder, bool debug = false);
  void onPreloadArray(std::string_view poolName, std::string_view path,
                      const std::vector<std::string>& prefabNames, bool debug = false);
  void onPreloadPrefab(std::string_view poolName, std::string_view path,
                       std::string_view prefabName, int preloadAmount = 1, int cullAbove = 10);

  // Spawning: the instance's transform, or nullptr.
  engine::Transform* Spawn(std::string_view poolName, engine::SceneObject& prefab);
  engine::Transform* Spawn(std::string_view poolName, engine::SceneObject& prefab,
                           engine::Vector3 position, engine::Quaternion rotation);
  // Without a sub-pool check: the package makes one with its defaults.
  engine::Transform* Spawn(std::string_view poolName, engine::SceneObject& prefab,
                           engine::Transform* parent);
  engine::Transform* Spawn(std::string_view poolName, std::string_view prefabName);
  engine::Transform* Spawn(std::string_view poolName, std::string_view prefabName,
                           engine::Vector3 position, engine::Quaternion rotation);
  // An audio-source template: the source on the spawned instance, or nullptr when the pool is
  // absent; no sub-pool check (the package makes one with its defaults). A first spawn plays
  // the clip when the template's source plays on awake; a reused instance plays when told to.
  audio::AudioSource* Spawn(std::string_view poolName, audio::AudioSource& prefab);
  // A component template: the same component on the instance; no sub-pool check.
  template <class T>
  T* SpawnComponent(std::string_view poolName, T& prefabComponent) {
    pool::SpawnPool* p = LivePool(poolName);
    return p ? p->SpawnComponent(prefabComponent) : nullptr;
  }
  engine::Transform* SpawnByPath(std::string_view poolName, engine::SceneObject& prefab);
  engine::Transform* SpawnByPath(std::string_view poolName, engine::SceneObject& prefab,
                                 engine::Vector3 position, engine::Quaternion rotation);
  engine::Transform* SpawnByPath(std::string_view poolName, std::string_view path,
                                 std::string_view prefabName);
  engine::Transform* SpawnByPath(std::string_view poolName, std::string_view path,
                                 std::string_view prefabName, engine::Vector3 position,
                                 engine::Quaternion rotation);
  bool Despawn(std::string_view poolName, engine::Transform& instance);

  // Caches.
  std::shared_ptr<assets::AudioClip> Spawn_AudioClip(std::string_view name);
  std::shared_ptr<assets::Texture2D> LoadTexture(std::string_view folder, std::string_view name);
  // A material document of the built-in resources (folder + "/" + name + ".json"):
  //   {"shader": "Unlit/HUDSprite", "keywords": ["MAIN_ALPHA_ON"],
  //    "textures": {"_MainTex": "Folder/texture"}, "floats": {"_ReverseY": 1},
  //    "colors": {"_Color": [1, 1, 1, 1]}, "vectors": {"_Offset": [0, 0, 0, 0]},
  //    "mainTextureOffset": [0, 0], "mainTextureScale": [1, 1]}
  // The shader comes from the renderer's registry; textures are built-in PNGs (through
  // LoadTexture). Null, and an error line, when the file is missing, does not parse, or names
  // an unknown shader or texture.
  std::shared_ptr<render::Material> LoadMaterial(std::string_view folder, std::string_view name);

  // The live pool of that name, forgetting one that is gone; nullptr when absent.
  pool::SpawnPool* LivePool(std::string_view poolName);

 private:
  void ClearAudioClips();
  // The new sub-pool's prototype (named as the document says), or null when none was made.
  engine::SceneObject* AddPrototype(std::string_view poolName,
                                    const nlohmann::ordered_json& document, int preloadAmount,
                                    int cullAbove);
  static std::string CreatedKey(std::string_view poolName, std::string_view path,
                                std::string_view prefabName);
  // The sub-pool onPreloadPrefab made from path + prefabName under another name, while the pool
  // still has it.
  std::optional<std::string> CreatedAs(std::string_view poolName, std::string_view path,
                                       std::string_view prefabName);
  engine::Transform* SpawnByPathWith(
      std::string_view poolName, std::string_view path, std::string_view prefabName,
      const std::function<engine::Transform*(std::string_view)>& spawn);

  struct CreatedPool {
    std::string name;
    engine::Ref<engine::SceneObject> prototype;
  };
  // pool + NUL + path + template name -> the sub-pool made from it, for documents named
  // otherwise.
  std::unordered_map<std::string, CreatedPool> m_createdAs;

  std::vector<std::shared_ptr<assets::AssetHandle>> m_audioHandles;
};

}  // namespace korvo
