/*
 * Exercises SpawnPoolManager on template, clip, texture and material files written for the tests.
 * A named pool must be added first; sub-pools then appear inside it, one per template name,
 * through CreatePrefabPool, a spawn by path or a folder preload. Preloading and culling happen in
 * later frames, so tests call Step and set the clock by hand to reach them. Clips, textures and
 * materials sit in caches beside the pools, checked by pointer equality and, for clips and
 * templates, by the number of asset handles held.
 */
#include "core/SpawnPoolManager.h"
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include "core/App.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "tests/core/ResourceFixture.h"

namespace {

using engine::SceneObject;
using korvo::SpawnPoolManager;

// The markup that the console puts before error text; needed where a test compares whole lines.
const std::string kError = "<color=#db4259>[Error]</color> ";

class SpawnPoolManagerTest : public korvo::test::ResourceFixture {
 protected:
  void SetUp() override {
    // A template whose document names itself otherwise than its file.
    assets::test::WriteFile(
        dir_.path() / "content" / korvo::test::Loc("Prefab/Mobs/Goblin.template"),
        R"({"name":"Enemy"})");
    // Runs last, so the Goblin file is already on disk when the base fixture sets itself up.
    ResourceFixture::SetUp();
  }
  // Bound while the fixture is constructed, before SetUp runs.
  SpawnPoolManager& m = korvo::App::SpawnPoolManager();
};

TEST_F(SpawnPoolManagerTest, PreloadsOnTheNextFrameAndCullsFivePerPassEveryTenSeconds) {
  ASSERT_TRUE(m.AddSpawnPool("Fx", false));
  SceneObject& spark = SceneObject::Create("Spark");
  // Preload 3 instances and keep at most 10 when culling.
  ASSERT_TRUE(m.CreatePrefabPool("Fx", &spark, 3, 10));
  EXPECT_FALSE(m.CreatePrefabPool("Fx", &spark, 7, 1));  // same template name: refused
  EXPECT_FALSE(m.CreatePrefabPool("Fx", nullptr));
  EXPECT_FALSE(m.CreatePrefabPool("Nope", &spark));
  pool::SpawnPool* fx = m.LivePool("Fx");
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->perPrefabPoolOptions.size(), 1u);
  pool::PrefabPool* sub = fx->GetPrefabPool("Spark");
  // Still 3: the refused call with 7 has not altered the existing sub-pool.
  EXPECT_EQ(sub->preloadAmount, 3);
  // Nothing is made by the call itself; the three instances appear with the next frame.
  EXPECT_EQ(sub->despawnedCount(), 0u);
  Step();
  EXPECT_EQ(sub->despawnedCount(), 3u);

  std::vector<engine::Transform*> out;
  // Three spawns can use the preloaded instances and the other 14 need new ones, which makes 17 in
  // all, 7 above the limit of 10.
  for (int i = 0; i < 17; ++i) out.push_back(m.Spawn("Fx", spark));
  ASSERT_NE(out.back(), nullptr);
  m.DespawnAll("Fx");
  EXPECT_EQ(sub->despawnedCount(), 17u);
  Step();  // above 10 from now (t = 100): passes at 110 and 120
  // Just short of the ten seconds, so no pass has run and all 17 are left.
  clock_.Set(109.9);
  Step();
  EXPECT_EQ(sub->totalCount(), 17u);
  clock_.Set(110);
  Step();
  // The first pass removes its full five, 17 - 5 = 12. The second removes only two, because
  // culling stops at the limit of 10, and much later the count is still 10.
  EXPECT_EQ(sub->totalCount(), 12u);
  clock_.Set(120);
  Step();
  EXPECT_EQ(sub->totalCount(), 10u);
  clock_.Set(200);
  Step();
  EXPECT_EQ(sub->totalCount(), 10u);
}

TEST_F(SpawnPoolManagerTest, APoolDestroyedByASceneLoadCountsAsAbsentAndIsMadeAnew) {
  // The second argument decides whether a pool outlives a scene load: "Battle" goes with the
  // scene, "Ui" stays.
  m.AddSpawnPool("Battle", false);
  m.AddSpawnPool("Ui", true);
  SceneObject& bullet = SceneObject::Create("Bullet");
  ASSERT_TRUE(m.CreatePrefabPool("Battle", &bullet));
  engine::SceneManager::LoadScene(engine::Json::parse(R"({"name":"Next","objects":[]})"));
  Step();

  EXPECT_FALSE(m.ContainsSpawnPool("Battle"));
  // The name has left the map, not merely been reported as absent; a leftover entry would point to
  // a destroyed pool.
  EXPECT_EQ(m.m_mapPool.count("Battle"), 0u);  // forgotten
  EXPECT_FALSE(m.Contains("Battle", "Bullet"));
  // A new template for the new scene; the first one belonged to the scene that was replaced.
  SceneObject& again = SceneObject::Create("Bullet");
  // Each form of spawning gives null for an absent pool, and none of them creates it on the way.
  EXPECT_EQ(m.Spawn("Battle", again), nullptr);
  EXPECT_EQ(m.Spawn("Battle", again, nullptr), nullptr);
  EXPECT_EQ(m.SpawnByPath("Battle", again), nullptr);
  EXPECT_TRUE(m.ContainsSpawnPool("Ui"));

  ASSERT_TRUE(m.AddSpawnPool("Battle", false));
  // The same template name is accepted again, because the new pool starts without the old one's
  // sub-pools.
  EXPECT_TRUE(m.CreatePrefabPool("Battle", &again));
  EXPECT_NE(m.Spawn("Battle", again), nullptr);

  m.RemoveSpawnPool("Ui");
  EXPECT_FALSE(m.ContainsSpawnPool("Ui"));
  // The manager forgets the pool at once, but the pool object is only checked for after a frame
  // has passed.
  Step();
  EXPECT_EQ(pool::SpawnPool::Find("Ui"), nullptr);
}

TEST_F(SpawnPoolManagerTest, SpawnByPathLoadsTheTemplateOnceAndDespawnChecksThePool) {
  m.AddSpawnPool("Shots", false);
  // No CreatePrefabPool before this: spawning by path loads the template and makes the sub-pool
  // itself.
  engine::Transform* first = m.SpawnByPath("Shots", "", "Bullet");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "Bullet");
  EXPECT_NE(first->Find("Trail"), nullptr);
  EXPECT_EQ(first->position(), (engine::Vector3{1, 2, 3}));
  EXPECT_TRUE(m.Contains("Shots", "Bullet"));
  engine::Transform* second =
      m.SpawnByPath("Shots", "", "Bullet", {9, 9, 9}, engine::Quaternion::identity());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // The second spawn went to the sub-pool of the first, with or without a given position.
  EXPECT_EQ(m.LivePool("Shots")->perPrefabPoolOptions.size(), 1u);
  // A template that cannot be used and one that does not exist both end in null.
  EXPECT_EQ(m.SpawnByPath("Shots", "", "Broken"), nullptr);
  EXPECT_EQ(m.SpawnByPath("Shots", "", "Missing"), nullptr);

  m.AddSpawnPool("Other", false);
  SceneObject& rock = SceneObject::Create("Rock");
  engine::Transform* foreign = m.Spawn("Other", rock, nullptr);
  ASSERT_NE(foreign, nullptr);
  engine::ConsoleCapture capture;
  // The transform was spawned from "Other", so "Shots" must refuse it. The two messages differ: a
  // live pool that does not hold the object names only the object, an absent pool is named as
  // well.
  EXPECT_FALSE(m.Despawn("Shots", *foreign));
  EXPECT_FALSE(m.Despawn("Gone", *foreign));
  EXPECT_EQ(capture.Lines(engine::LogLevel::Error),
            (std::vector<std::string>{kError + "despawn error: Rock is not spawned!",
                                      kError + "despawn error: Gone nameRock is not spawned!"}));

  // Game code may move an instance under another parent. Despawning brings it back under the pool
  // and switches it off, and its local position stays (5, 0, 0) rather than being recomputed for
  // the new parent.
  SceneObject& holder = SceneObject::Create("Holder");
  first->SetParent(&holder.GetTransform(), false);
  first->SetLocalPosition({5, 0, 0});
  EXPECT_TRUE(m.Despawn("Shots", *first));
  EXPECT_EQ(first->parent(), &m.LivePool("Shots")->GetTransform());
  EXPECT_EQ(first->localPosition(), (engine::Vector3{5, 0, 0}));
  EXPECT_FALSE(first->Object().activeSelf());
}

// A document named otherwise than its file: every spawn by path finds the sub-pool made under
// the document's name, and the template is loaded once (each load keeps a handle).
TEST_F(SpawnPoolManagerTest, ATemplateNamedOtherwiseSpawnsByPathAndLoadsOnce) {
  m.AddSpawnPool("Mobs", false);
  engine::Transform* first = m.SpawnByPath("Mobs", "Mobs/", "Goblin");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "Enemy");
  engine::Transform* second = m.SpawnByPath("Mobs", "Mobs/", "Goblin");
  engine::Transform* placed =
      m.SpawnByPath("Mobs", "Mobs/", "Goblin", {4, 5, 6}, engine::Quaternion::identity());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(placed, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(placed->position(), (engine::Vector3{4, 5, 6}));
  // Three spawns by path, one handle. Looking for a sub-pool by the file name "Goblin" would find
  // none, as it is called "Enemy", and load the template each time.
  EXPECT_EQ(Refs("Prefab/Mobs/Goblin.template"), 1);
  EXPECT_EQ(m.LivePool("Mobs")->perPrefabPoolOptions.size(), 1u);
  EXPECT_EQ(m.Spawn("Mobs", "Goblin"), nullptr);  // by name alone, only the document's name
  EXPECT_NE(m.Spawn("Mobs", "Enemy"), nullptr);

  // A pool made anew has no such sub-pool: the template is loaded for it again.
  m.RemoveSpawnPool("Mobs");
  // Lets the removed pool go before its name is used again.
  Step();
  m.AddSpawnPool("Mobs", false);
  ASSERT_NE(m.SpawnByPath("Mobs", "Mobs/", "Goblin"), nullptr);
  // The handle of the first load is still held although its pool is gone, so the new load makes
  // two.
  EXPECT_EQ(Refs("Prefab/Mobs/Goblin.template"), 2);
}

TEST_F(SpawnPoolManagerTest, AudioClipsShareAKeyAndGiveTheirHandlesBackWhenEmptied) {
  auto hit = m.Spawn_AudioClip("hit");
  ASSERT_NE(hit, nullptr);
  // With and without the extension the clip has one cache entry, so a single handle is held.
  EXPECT_EQ(m.Spawn_AudioClip("hit.wav"), hit);
  EXPECT_EQ(m.m_audioClips.size(), 1u);
  EXPECT_EQ(Refs("Other/Audio/hit.wav"), 1);
  EXPECT_EQ(m.Spawn_AudioClip("missing"), nullptr);
  // A failed load leaves no entry behind.
  EXPECT_EQ(m.m_audioClips.size(), 1u);

  m.DespawnAll("NoSuchPool");  // empties the cache in every case
  EXPECT_TRUE(m.m_audioClips.empty());
  EXPECT_LE(Refs("Other/Audio/hit.wav"), 0);

  ASSERT_NE(m.Spawn_AudioClip("hit"), nullptr);
  m.AddSpawnPool("P", false);
  // Clearing an existing pool empties the clip cache too, even though the clip has nothing to do
  // with that pool.
  m.Clear("P");
  EXPECT_TRUE(m.m_audioClips.empty());
  EXPECT_LE(Refs("Other/Audio/hit.wav"), 0);
}

TEST_F(SpawnPoolManagerTest, TexturesAreKeyedByFolderAndName) {
  engine::Application::SetStreamingAssetsPath(dir_.path() / "streaming");
  // Two pictures with the same file name but different sizes: with the name alone as key, the
  // second load would return the 2 x 2 one.
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Icons/star.png",
                          assets::test::MakePng(2, 2));
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Big/star.png",
                          assets::test::MakePng(8, 8));
  auto small = m.LoadTexture("Icons", "star");
  auto big = m.LoadTexture("Big", "star");
  ASSERT_NE(small, nullptr);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(small->width(), 2);
  EXPECT_EQ(big->width(), 8);
  // The same pointer, so the second request comes from the cache.
  EXPECT_EQ(m.LoadTexture("Icons", "star"), small);

  engine::ConsoleCapture capture;
  EXPECT_EQ(m.LoadTexture("Icons", "moon"), nullptr);
  EXPECT_TRUE(
      capture.Has(engine::LogLevel::Error, "Error : Load Texture is Error PathName=>Icons/moon"));
}

// A material document names a registered shader, keywords, properties and a built-in texture;
// the cache is per folder and name; a bad document or an unknown shader gives null and the line.
TEST_F(SpawnPoolManagerTest, MaterialsComeFromBuiltInDocuments) {
  engine::Application::SetStreamingAssetsPath(dir_.path() / "streaming");
  render::ShaderSource source;
  source.vertex = "void main() {}";
  source.fragment = "void main() {}";
  // Material documents refer to a shader by this name, so it must be registered before the first
  // LoadMaterial.
  render::Renderer::Current().shaders().Register("Test/Flat", source);
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Tex/star.png",
                          assets::test::MakePng(4, 4));
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Mat/glow.json",
                          std::string(R"({"shader": "Test/Flat", "keywords": ["MAIN_ALPHA_ON"],
      "textures": {"_MainTex": "Tex/star"}, "floats": {"_ReverseY": 1},
      "colors": {"_Color": [1, 0.5, 0, 1]}, "mainTextureScale": [2, 2]})"));
  // Same name in another folder and nothing but a shader, so it must come out as a material of its
  // own and not as the cached "glow".
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Other/glow.json",
                          std::string(R"({"shader": "Test/Flat"})"));
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Mat/bad.json",
                          std::string(R"({"shader": "No/Such"})"));
  std::shared_ptr<render::Material> glow = m.LoadMaterial("Mat", "glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->name(), "glow");
  EXPECT_TRUE(glow->IsKeywordEnabled("MAIN_ALPHA_ON"));
  ASSERT_NE(glow->mainTexture(), nullptr);
  EXPECT_EQ(glow->GetFloat("_ReverseY"), 1.0f);
  EXPECT_EQ(glow->GetColor("_Color").g, 0.5f);
  EXPECT_EQ(glow->mainTextureScale.x, 2.0f);
  EXPECT_EQ(m.LoadMaterial("Mat", "glow"), glow);
  std::shared_ptr<render::Material> other = m.LoadMaterial("Other", "glow");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, glow);

  engine::ConsoleCapture capture;
  // The first document exists but names a shader that is not registered, the second has no file.
  // Both end the same way, with null and a line that gives folder and name.
  EXPECT_EQ(m.LoadMaterial("Mat", "bad"), nullptr);
  EXPECT_EQ(m.LoadMaterial("Mat", "missing"), nullptr);
  EXPECT_TRUE(
      capture.Has(engine::LogLevel::Error, "Error : Load Material is Error PathName=>Mat/bad"));
  EXPECT_TRUE(
      capture.Has(engine::LogLevel::Error, "Error : Load Material is Error PathName=>Mat/missing"));
}

TEST_F(SpawnPoolManagerTest, PreloadsTheTemplatesOfABuiltInFolder) {
  engine::Application::SetStreamingAssetsPath(dir_.path() / "streaming");
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Mobs/goblin.json",
                          std::string(R"({"name":"Goblin"})"));
  assets::test::WriteFile(dir_.path() / "streaming/Resources/Mobs/readme.txt",
                          std::string("not a template"));
  m.AddSpawnPool("Mobs", false);
  engine::ConsoleCapture capture;
  m.onPreloadRes("Mobs", "Mobs", true);
  // The sub-pool takes the name from the document, "Goblin", not from the file goblin.json.
  EXPECT_TRUE(m.Contains("Mobs", "Goblin"));
  EXPECT_EQ(m.LivePool("Mobs")->perPrefabPoolOptions.size(), 1u);
  EXPECT_TRUE(capture.Contains("Goblin"));
  // The text file shows up in the console but makes no sub-pool, which is why the count above
  // stays at one.
  EXPECT_TRUE(capture.Contains("readme"));
  Step();
  EXPECT_NE(m.Spawn("Mobs", "Goblin"), nullptr);
  m.onPreloadRes("Mobs", "../outside", false);  // lists nothing outside the resources
  EXPECT_EQ(m.LivePool("Mobs")->perPrefabPoolOptions.size(), 1u);
}

}  // namespace
