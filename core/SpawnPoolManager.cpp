/*
 * Keeps named spawn pools with one sub-pool per template, spawns and despawns their instances, and
 * caches audio clips, textures and materials. The pool map holds references to objects that can be
 * destroyed elsewhere, so pools are looked up through LivePool, which drops dead entries. A pool
 * has to be added before templates go into it, except through the CreatePrefabPool overload that
 * adds it itself. Spawning by path tries the existing sub-pools, loads the template if that fails,
 * and tries once more. DespawnAll and Clear also empty the clip cache, while textures and
 * materials stay.
 */
#include "core/SpawnPoolManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/GameLog.h"
#include "core/GameResource.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/engine/Console.h"
#include "platform/engine/Document.h"
#include "platform/engine/Resources.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

namespace korvo {

namespace {

// The fixed settings of every template sub-pool made by the manager.
std::unique_ptr<pool::PrefabPool> ManagedPrefabPool(engine::SceneObject& prefab, int preloadAmount,
                                                    int cullAbove) {
  // These settings apply to sub-pools made from a prefab object; a finished PrefabPool handed to
  // CreatePrefabPool keeps its own.
  auto sub = std::make_unique<pool::PrefabPool>(prefab);
  sub->preloadAmount = preloadAmount;
  sub->preloadTime = true;
  sub->preloadFrames = 1;
  sub->preloadDelay = 0;
  sub->cullDespawned = true;
  sub->cullAbove = cullAbove;
  sub->cullDelay = 10;
  sub->cullMaxPerPass = 5;
  return sub;
}

}  // namespace

SpawnPoolManager& SpawnPoolManager::Instance() {
  return engine::Context::Current().Slot<SpawnPoolManager>();
}

// ---------------------------------------------------------------------------------------------
// Pools

pool::SpawnPool* SpawnPoolManager::LivePool(std::string_view poolName) {
  auto it = m_mapPool.find(poolName);
  if (it == m_mapPool.end()) return nullptr;
  pool::SpawnPool* p = it->second.Get();
  // A pool whose destruction is pending can still be reached through its reference, so both the
  // component and its object are checked. Erasing the entry here frees the name for a new pool.
  // The returned pointer is for immediate use and must not be stored.
  if (!p || p->destroyPending() || p->Object().destroyPending()) {
    m_mapPool.erase(it);
    return nullptr;
  }
  return p;
}

bool SpawnPoolManager::AddSpawnPool(std::string_view poolName, bool dontDestroyOnLoad) {
  // A live pool of that name is kept as it is; `dontDestroyOnLoad` then has no effect on it.
  if (LivePool(poolName)) return true;
  pool::SpawnPool& p = pool::SpawnPool::Create(std::string(poolName));
  if (dontDestroyOnLoad) p.SetDontDestroyOnLoad(true);
  m_mapPool.insert_or_assign(std::string(poolName), engine::Ref<pool::SpawnPool>(p));
  return true;
}

bool SpawnPoolManager::ContainsSpawnPool(std::string_view poolName) {
  return LivePool(poolName) != nullptr;
}

void SpawnPoolManager::RemoveSpawnPool(std::string_view poolName) {
  // Our own pool's object, not whichever pool of that name the package finds first.
  if (pool::SpawnPool* p = LivePool(poolName)) engine::Destroy(p->Object());
  // Searched afresh because LivePool may have erased a dead entry already. With the entry gone at
  // once, a new pool of the same name can be added even while the old object still awaits
  // destruction.
  if (auto it = m_mapPool.find(poolName); it != m_mapPool.end()) m_mapPool.erase(it);
}

bool SpawnPoolManager::Contains(std::string_view poolName, std::string_view prefabName) {
  pool::SpawnPool* p = LivePool(poolName);
  return p && p->HasPrefabPool(prefabName);
}

void SpawnPoolManager::DespawnAll(std::string_view poolName) {
  if (pool::SpawnPool* p = LivePool(poolName)) p->DespawnAll();
  // The clip cache belongs to the manager and not to one pool, so it is emptied even when
  // `poolName` is unknown.
  ClearAudioClips();
}

void SpawnPoolManager::Clear(std::string_view poolName) {
  if (pool::SpawnPool* p = LivePool(poolName)) p->Clear();
  ClearAudioClips();
}

// ---------------------------------------------------------------------------------------------
// Sub-pools

bool SpawnPoolManager::CreatePrefabPool(std::string_view poolName, engine::SceneObject* prefab,
                                        int preloadAmount, int cullAbove) {
  // The preload methods pass null for a template that could not be loaded, and the request ends
  // here with no sub-pool made.
  if (!prefab) return false;
  return CreatePrefabPool(poolName, ManagedPrefabPool(*prefab, preloadAmount, cullAbove));
}

bool SpawnPoolManager::CreatePrefabPool(std::string_view poolName,
                                        std::unique_ptr<pool::PrefabPool> prefabPool) {
  pool::SpawnPool* p = LivePool(poolName);
  // Names are unique within a pool: a second sub-pool of the same name is refused, and the one
  // passed in is destroyed on return because this method owns it.
  if (!p || !prefabPool || p->HasPrefabPool(prefabPool->prefabName())) return false;
  pool::PrefabPool* added = p->CreatePrefabPool(std::move(prefabPool));
  if (!added) return false;
  // Ownership has moved to the pool by now; the options list gets the plain pointer the pool
  // returned.
  p->perPrefabPoolOptions.push_back(added);
  return true;
}

bool SpawnPoolManager::CreatePrefabPool(std::string_view poolName, bool dontDestroyOnLoad,
                                        std::unique_ptr<pool::PrefabPool> prefabPool) {
  // `dontDestroyOnLoad` matters only when the pool is made here; an existing pool keeps its
  // setting.
  if (!LivePool(poolName)) AddSpawnPool(poolName, dontDestroyOnLoad);
  return CreatePrefabPool(poolName, std::move(prefabPool));
}

// Turns a template document into a prototype object held by the pool, then makes a sub-pool from
// it. The prototype has to exist first, since the sub-pool refers to it and takes its name. Null
// means that there is no such pool, that no object could be made, or that the sub-pool was
// refused.
engine::SceneObject* SpawnPoolManager::AddPrototype(std::string_view poolName,
                                                    const nlohmann::ordered_json& document,
                                                    int preloadAmount, int cullAbove) {
  pool::SpawnPool* p = LivePool(poolName);
  if (!p) return nullptr;
  engine::SceneObject* prototype = p->AddTemplate(engine::Template(document));
  if (!prototype) {
    CreatePrefabPool(poolName, nullptr, preloadAmount, cullAbove);
    return nullptr;
  }
  if (CreatePrefabPool(poolName, prototype, preloadAmount, cullAbove)) return prototype;
  // Refused (a sub-pool of that name exists): the copy has no use.
  engine::DestroyImmediate(*prototype);
  return nullptr;
}

// The NUL keeps pool and location apart, so pool "ab" with "c" differs from pool "a" with "bc".
// Path and name are joined without a separator because together they form the load location: "UI/"
// + "Panel" and "" + "UI/Panel" mean the same template.
std::string SpawnPoolManager::CreatedKey(std::string_view poolName, std::string_view path,
                                         std::string_view prefabName) {
  std::string key(poolName);
  key += '\0';
  key += path;
  key += prefabName;
  return key;
}

std::optional<std::string> SpawnPoolManager::CreatedAs(std::string_view poolName,
                                                       std::string_view path,
                                                       std::string_view prefabName) {
  // LivePool below may erase from the pool map but never from this one, so the iterator stays
  // valid.
  auto it = m_createdAs.find(CreatedKey(poolName, path, prefabName));
  if (it == m_createdAs.end()) return std::nullopt;
  // Only while that very sub-pool is there: a pool made anew or cleared has lost it.
  pool::SpawnPool* p = LivePool(poolName);
  const pool::PrefabPool* sub = p ? p->GetPrefabPool(it->second.name) : nullptr;
  // The name alone is not enough: a sub-pool of the same name may have been made from another
  // template, so the prototype's identity is compared too. A stale entry is erased, which makes
  // the next spawn by path load the template again.
  if (!sub || !it->second.prototype || sub->prefab() != it->second.prototype.Get()) {
    m_createdAs.erase(it);
    return std::nullopt;
  }
  return it->second.name;
}

// Makes a sub-pool for each template file directly inside a built-in folder, preloading 1 instance
// with a cull limit of 10. Subfolders are not entered.
void SpawnPoolManager::onPreloadRes(std::string_view poolName, std::string_view folder,
                                    bool debug) {
  std::string prefix(folder);
  // "Effects" becomes "Effects/" so that file names can be appended; an empty folder stays empty
  // and means the root of the resources.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // The listing stays inside the built-in resources (reading each file checks again).
  const std::filesystem::path relative(prefix);
  // An absolute path would replace the resource folder when joined with "/", and a ".." part would
  // climb out of it; either one ends the call with nothing loaded.
  if (relative.is_absolute() ||
      std::any_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; }))
    return;
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code passed in, a missing folder gives an empty listing instead of an
  // exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(engine::Resources::Folder() / prefix, ec)) {
    if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified. Sorting makes the creation order repeatable, and with it which
  // of two templates with the same name gets the sub-pool: the first one.
  std::sort(names.begin(), names.end());
  for (const std::string& file : names) {
    std::optional<std::string> text = engine::Resources::ReadText(prefix + file);
    std::optional<engine::Template> tmpl;
    if (text) {
      if (engine::Result<engine::Template> parsed = engine::Template::Parse(*text, file))
        tmpl = std::move(parsed).value();
    }
    // The file's stem stands in when the document has no string "name"; the result is used only
    // for the debug line.
    std::string objectName = std::filesystem::path(file).stem().string();
    if (tmpl && tmpl->document().contains("name") && tmpl->document()["name"].is_string())
      objectName = tmpl->document()["name"].get<std::string>();
    if (debug) GameLog::Log(objectName);
    // An unreadable or unparsable file is passed over and the remaining files are still loaded.
    if (!tmpl) {
      CreatePrefabPool(poolName, nullptr, 1, 10);
      continue;
    }
    AddPrototype(poolName, tmpl->document(), 1, 10);
  }
}

// `path` is put directly before each name, so it must bring its own trailing slash: "Effects/" +
// "Boom" gives "Effects/Boom".
void SpawnPoolManager::onPreloadArray(std::string_view poolName, std::string_view path,
                                      const std::vector<std::string>& prefabNames, bool debug) {
  for (const std::string& name : prefabNames) {
    if (debug) GameLog::Log(std::string(path) + name);
    onPreloadPrefab(poolName, path, name, 1, 10);
  }
}

// Loads one template from the asset package and gives it a sub-pool. A template that fails to load
// leaves the pool unchanged.
void SpawnPoolManager::onPreloadPrefab(std::string_view poolName, std::string_view path,
                                       std::string_view prefabName, int preloadAmount,
                                       int cullAbove) {
  auto asset = GameResource::LoadRes<assets::TemplateAsset>(
      std::string(path) + std::string(prefabName), MatchMode::Prefab);
  if (!asset) {
    CreatePrefabPool(poolName, nullptr, preloadAmount, cullAbove);
    return;
  }
  // Null here means the pool is missing or the sub-pool was refused, and then nothing is
  // remembered. For a file "Hero" whose document is named "HeroRoot", the entry maps the location
  // of "Hero" to "HeroRoot", the name the sub-pool is known by.
  engine::SceneObject* made = AddPrototype(poolName, asset->Document(), preloadAmount, cullAbove);
  // A document that names itself differently from its file: remember its sub-pool, so spawning
  // by path finds it and does not load the template again.
  if (made && made->name() != prefabName)
    m_createdAs[CreatedKey(poolName, path, prefabName)] = {made->name(),
                                                           engine::Ref<engine::SceneObject>(made)};
}

// ---------------------------------------------------------------------------------------------
// Spawning

engine::Transform* SpawnPoolManager::Spawn(std::string_view poolName, engine::SceneObject& prefab) {
  pool::SpawnPool* p = LivePool(poolName);
  // Sub-pools are matched by the prefab's name. A prefab without one gives null, which SpawnByPath
  // takes as the sign to make the sub-pool and try again.
  if (!p || !p->HasPrefabPool(prefab.name())) return nullptr;
  return p->Spawn(prefab);
}

engine::Transform* SpawnPoolManager::Spawn(std::string_view poolName, engine::SceneObject& prefab,
                                           engine::Vector3 position, engine::Quaternion rotation) {
  pool::SpawnPool* p = LivePool(poolName);
  if (!p || !p->HasPrefabPool(prefab.name())) return nullptr;
  return p->Spawn(prefab, position, rotation);
}

engine::Transform* SpawnPoolManager::Spawn(std::string_view poolName, engine::SceneObject& prefab,
                                           engine::Transform* parent) {
  pool::SpawnPool* p = LivePool(poolName);
  // This overload does not ask for an existing sub-pool first; the pool itself decides what to do
  // with a prefab it does not know.
  return p ? p->Spawn(prefab, parent) : nullptr;
}

audio::AudioSource* SpawnPoolManager::Spawn(std::string_view poolName, audio::AudioSource& prefab) {
  return SpawnComponent(poolName, prefab);
}

engine::Transform* SpawnPoolManager::Spawn(std::string_view poolName, std::string_view prefabName) {
  pool::SpawnPool* p = LivePool(poolName);
  if (!p || !p->HasPrefabPool(prefabName)) return nullptr;
  return p->Spawn(prefabName);
}

engine::Transform* SpawnPoolManager::Spawn(std::string_view poolName, std::string_view prefabName,
                                           engine::Vector3 position, engine::Quaternion rotation) {
  pool::SpawnPool* p = LivePool(poolName);
  if (!p || !p->HasPrefabPool(prefabName)) return nullptr;
  return p->Spawn(prefabName, position, rotation);
}

engine::Transform* SpawnPoolManager::SpawnByPath(std::string_view poolName,
                                                 engine::SceneObject& prefab) {
  if (engine::Transform* t = Spawn(poolName, prefab)) return t;
  // If the first try failed although the sub-pool exists, this call is refused as a duplicate and
  // changes nothing. The second try still gives null when the pool itself is missing.
  CreatePrefabPool(poolName, &prefab, 1, 10);
  return Spawn(poolName, prefab);
}

engine::Transform* SpawnPoolManager::SpawnByPath(std::string_view poolName,
                                                 engine::SceneObject& prefab,
                                                 engine::Vector3 position,
                                                 engine::Quaternion rotation) {
  if (engine::Transform* t = Spawn(poolName, prefab, position, rotation)) return t;
  CreatePrefabPool(poolName, &prefab, 1, 10);
  return Spawn(poolName, prefab, position, rotation);
}

engine::Transform* SpawnPoolManager::SpawnByPath(std::string_view poolName, std::string_view path,
                                                 std::string_view prefabName) {
  // The lambda captures by reference, which holds because SpawnByPathWith calls it only before
  // returning and does not keep it.
  return SpawnByPathWith(poolName, path, prefabName,
                         [&](std::string_view name) { return Spawn(poolName, name); });
}

engine::Transform* SpawnPoolManager::SpawnByPath(std::string_view poolName, std::string_view path,
                                                 std::string_view prefabName,
                                                 engine::Vector3 position,
                                                 engine::Quaternion rotation) {
  return SpawnByPathWith(poolName, path, prefabName, [&](std::string_view name) {
    return Spawn(poolName, name, position, rotation);
  });
}

// The shared course of both path overloads; `spawn` supplies the placement. A call loads the
// template at most once. Null at the end means that the pool is missing, the template could not be
// loaded or given a sub-pool, or the pool gave no instance.
engine::Transform* SpawnPoolManager::SpawnByPathWith(
    std::string_view poolName, std::string_view path, std::string_view prefabName,
    const std::function<engine::Transform*(std::string_view)>& spawn) {
  auto attempt = [&]() -> engine::Transform* {
    if (engine::Transform* t = spawn(prefabName)) return t;
    // The file's name is tried first and the name recorded by onPreloadPrefab second, so a
    // template that names itself differently is still found without another load.
    std::optional<std::string> made = CreatedAs(poolName, path, prefabName);
    return made ? spawn(*made) : nullptr;
  };
  if (engine::Transform* t = attempt()) return t;
  onPreloadPrefab(poolName, path, prefabName, 1, 10);
  return attempt();
}

bool SpawnPoolManager::Despawn(std::string_view poolName, engine::Transform& instance) {
  pool::SpawnPool* p = LivePool(poolName);
  if (!p) {
    GameLog::Error("despawn error: " + std::string(poolName) + " name" + instance.name() +
                   " is not spawned!");
    return false;
  }
  // Catches an instance despawned twice or belonging to another pool; it is reported and left
  // untouched.
  if (!p->IsSpawned(instance)) {
    GameLog::Error("despawn error: " + instance.name() + " is not spawned!");
    return false;
  }
  // Moved back under the pool before it is despawned, so an instance that was spawned under
  // another parent does not stay there and go down with that parent.
  instance.SetParent(&p->GetTransform(), false);
  return p->Despawn(instance);
}

// ---------------------------------------------------------------------------------------------
// Caches

std::shared_ptr<assets::AudioClip> SpawnPoolManager::Spawn_AudioClip(std::string_view name) {
  std::string key(name);
  // "click" becomes "click.wav", so both spellings share one cache entry. Any dot counts as an
  // extension: "click.ogg" stays as it is, and so does "step1.2".
  if (key.find('.') == std::string::npos) key += ".wav";
  if (auto it = m_audioClips.find(key); it != m_audioClips.end()) return it->second;
  assets::Package* package = assets::AssetSystem::GetPackage(GameResource::kMainPackage);
  if (!package) return nullptr;
  auto handle = package->LoadAssetSync(GameResource::ResPath("Audio/" + key, MatchMode::Other),
                                       &assets::AudioClip::AcceptsKind);
  auto clip = handle->GetAssetObject<assets::AudioClip>();
  if (!clip) return nullptr;  // the failed load's handle goes here
  // The load handle is kept for as long as the clip is cached; ClearAudioClips releases both. A
  // failed load is not cached, so the next request tries again.
  m_audioHandles.push_back(std::move(handle));
  m_audioClips.emplace(std::move(key), clip);
  return clip;
}

// A caller that still holds a clip's shared pointer keeps that object; the next request for the
// name goes through the package again.
void SpawnPoolManager::ClearAudioClips() {
  m_audioClips.clear();
  m_audioHandles.clear();
}

std::shared_ptr<assets::Texture2D> SpawnPoolManager::LoadTexture(std::string_view folder,
                                                                 std::string_view name) {
  std::string path = std::string(folder) + "/" + std::string(name);
  if (auto it = m_textures.find(path); it != m_textures.end()) return it->second;
  std::shared_ptr<assets::Texture2D> texture;
  // A missing file and a failed decode both leave `texture` null and end in the same error line.
  // Failures are not cached.
  if (auto bytes = engine::Resources::ReadBytes(path)) {
    if (auto decoded = assets::Texture2D::DecodePng(*bytes)) texture = std::move(decoded).value();
  }
  if (!texture) {
    engine::Console::Error("Error : Load Texture is Error PathName=>" + path);
    return nullptr;
  }
  m_textures.emplace(std::move(path), texture);
  return texture;
}

namespace {

// Reads [x, y, ...] of `count` numbers; false when it is not that.
bool ReadNumbers(const nlohmann::ordered_json& v, size_t count, float* out) {
  // The length must match exactly. On failure `out` may be partly written: [1, "a", 3, 4] stores
  // the 1 and then returns false, so callers may use the numbers only after true.
  if (!v.is_array() || v.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!v[i].is_number()) return false;
    out[i] = v[i].get<float>();
  }
  return true;
}

}  // namespace

// Builds a material from a JSON document: "shader" is required and the other sections are
// optional. A bad texture, colour or vector rejects the whole material, while a keyword or float
// of the wrong type is skipped.
std::shared_ptr<render::Material> SpawnPoolManager::LoadMaterial(std::string_view folder,
                                                                 std::string_view name) {
  std::string path = std::string(folder) + "/" + std::string(name);
  if (auto it = m_materials.find(path); it != m_materials.end()) return it->second;
  // Logs the specific reason as a warning, then the general error with the path, and returns null
  // so that each check can end with a single return.
  auto fail = [&](const std::string& why) -> std::shared_ptr<render::Material> {
    engine::Console::Warning("LoadMaterial: " + why);
    engine::Console::Error("Error : Load Material is Error PathName=>" + path);
    return nullptr;
  };
  std::optional<std::string> text = engine::Resources::ReadText(path);
  if (!text) return fail("no such built-in file");
  // With exceptions switched off, broken JSON gives a discarded value, which is not an object and
  // so fails the next check.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains("shader") || !doc["shader"].is_string())
    return fail("not a material document");
  std::shared_ptr<render::Shader> shader =
      render::Renderer::Current().shaders().Find(doc["shader"].get<std::string>());
  if (!shader) return fail("unknown shader " + doc["shader"].get<std::string>());
  auto material = std::make_shared<render::Material>(shader);
  material->SetName(std::string(name));
  if (doc.contains("keywords") && doc["keywords"].is_array()) {
    for (const auto& k : doc["keywords"])
      if (k.is_string()) material->EnableKeyword(k.get<std::string>());
  }
  if (doc.contains("textures") && doc["textures"].is_object()) {
    for (const auto& [property, where] : doc["textures"].items()) {
      if (!where.is_string()) return fail("texture " + property + " is not a path");
      const std::string location = where.get<std::string>();
      // Split at the last slash: "ui/icons/a.png" gives folder "ui/icons" and name "a.png". A
      // location without a slash has no folder part and fails the material.
      const size_t slash = location.rfind('/');
      // Going through LoadTexture lets materials that name the same image share one decoded copy.
      std::shared_ptr<assets::Texture2D> decoded =
          slash == std::string::npos
              ? nullptr
              : LoadTexture(location.substr(0, slash), location.substr(slash + 1));
      if (!decoded) return fail("texture " + location);
      material->SetTexture(property, render::Texture2D::FromAsset(*decoded));
    }
  }
  if (doc.contains("floats") && doc["floats"].is_object()) {
    for (const auto& [property, v] : doc["floats"].items())
      if (v.is_number()) material->SetFloat(property, v.get<float>());
  }
  // Scratch space for the sections below: colours and vectors fill all four numbers, the offset
  // and scale only the first two.
  float n[4];
  if (doc.contains("colors") && doc["colors"].is_object()) {
    for (const auto& [property, v] : doc["colors"].items()) {
      if (!ReadNumbers(v, 4, n)) return fail("colour " + property + " is not [r, g, b, a]");
      material->SetColor(property, engine::Color(n[0], n[1], n[2], n[3]));
    }
  }
  if (doc.contains("vectors") && doc["vectors"].is_object()) {
    for (const auto& [property, v] : doc["vectors"].items()) {
      if (!ReadNumbers(v, 4, n)) return fail("vector " + property + " is not [x, y, z, w]");
      material->SetVector(property, engine::Vector4(n[0], n[1], n[2], n[3]));
    }
  }
  // An offset or scale of the wrong shape is ignored, and the material keeps the value it was
  // created with.
  if (doc.contains("mainTextureOffset") && ReadNumbers(doc["mainTextureOffset"], 2, n))
    material->mainTextureOffset = engine::Vector2(n[0], n[1]);
  if (doc.contains("mainTextureScale") && ReadNumbers(doc["mainTextureScale"], 2, n))
    material->mainTextureScale = engine::Vector2(n[0], n[1]);
  // Cached only once everything has succeeded, so a half-built material is never handed out later.
  // Later callers get this same object, and a change one of them makes shows for all.
  m_materials.emplace(std::move(path), material);
  return material;
}

}  // namespace korvo
