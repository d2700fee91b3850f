/*
 * Checks how a SpawnPool hands out and takes back copies of prefabs through its PrefabPools:
 * preloading, timed culling, reuse, instance limits, destroyed templates and scene changes. Each
 * test gets its own pool and prefab from the fixture and steps engine frames under a hand-set
 * clock, so a delay can be hit to the instant. A PrefabPool is configured while the test still
 * owns it, then moved into CreatePrefabPool; the returned pointer is kept to read its counts.
 */
#include "platform/pool/SpawnPool.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::SceneObject;
using pool::PrefabPool;
using pool::SpawnPool;

class SpawnPoolTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override { clock.Install(); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::Engine::Step(0.02f);
  }
  // Advances the real-time clock to `t` and runs one frame there.
  void At(double t) {
    // Set before the frame runs, because the pool's delays follow this clock and not the 0.02
    // step: a cull delay of 10 passes here within a few frames.
    clock.Set(t);
    Step();
  }
  engine::ManualClock clock{0};
  // Plain references that this class does not free. A test that destroys one of these objects must
  // not touch the reference afterwards.
  SceneObject& prefab = SceneObject::Create("Coin");
  SpawnPool& spawnPool = SpawnPool::Create("Loot");
};

TEST_F(SpawnPoolTest, PreloadsAtOnceOrSpreadOverFramesAfterItsDelay) {
  auto eager = std::make_unique<PrefabPool>(prefab);
  eager->preloadAmount = 3;
  PrefabPool* now = spawnPool.CreatePrefabPool(std::move(eager));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->despawnedCount(), 3u);
  EXPECT_TRUE(now->preloaded());

  SceneObject& gem = SceneObject::Create("Gem");
  auto lazy = std::make_unique<PrefabPool>(gem);
  lazy->preloadAmount = 5;
  lazy->preloadTime = true;
  lazy->preloadFrames = 2;
  lazy->preloadDelay = 1;
  PrefabPool* later = spawnPool.CreatePrefabPool(std::move(lazy));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->despawnedCount(), 0u);
  At(0.5);
  EXPECT_EQ(later->despawnedCount(), 0u);
  At(1.0);
  EXPECT_EQ(later->despawnedCount(), 3u);  // ceil(5 / 2)
  EXPECT_FALSE(later->preloaded());
  // The same instant again: the remaining 5 - 3 = 2 copies arrive with the next frame, without the
  // clock moving on.
  At(1.0);
  EXPECT_EQ(later->despawnedCount(), 5u);
  EXPECT_TRUE(later->preloaded());
  At(2.0);
  EXPECT_EQ(later->despawnedCount(), 5u);
  for (auto* t : spawnPool.Object().Descendants(true)) {
    if (t != &spawnPool.Object()) {
      EXPECT_FALSE(t->activeSelf()) << t->name();
    }
  }
}

TEST_F(SpawnPoolTest, CullsDespawnedInstancesAboveTheThresholdInTimedPasses) {
  auto sub = std::make_unique<PrefabPool>(prefab);
  sub->preloadAmount = 0;
  sub->cullDespawned = true;
  // Compared with totalCount, so spawned instances take up part of the allowance: the test ends
  // with one spawned and one despawned.
  sub->cullAbove = 2;
  sub->cullDelay = 10;
  sub->cullMaxPerPass = 2;
  PrefabPool* coins = spawnPool.CreatePrefabPool(std::move(sub));
  std::vector<engine::Transform*> out;
  for (int i = 0; i < 7; ++i) out.push_back(spawnPool.Spawn(prefab));
  // Spawned instances are never culled.
  At(0);
  At(50);
  EXPECT_EQ(coins->totalCount(), 7u);
  // out[6] stays spawned, which leaves six of the seven instances open to culling.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(spawnPool.Despawn(*out[static_cast<size_t>(i)]));
  At(60);  // above the threshold from now on: the first pass is due at 70
  At(69.9);
  EXPECT_EQ(coins->totalCount(), 7u);
  At(70);
  EXPECT_EQ(coins->totalCount(), 5u);
  EXPECT_EQ(coins->spawnedCount(), 1u);
  At(79.9);
  EXPECT_EQ(coins->totalCount(), 5u);
  At(80);
  EXPECT_EQ(coins->totalCount(), 3u);
  // Only 3 - 2 = 1 instance is still above the threshold, so this pass removes one although
  // cullMaxPerPass allows two.
  At(90);
  EXPECT_EQ(coins->totalCount(), 2u);
  At(200);
  EXPECT_EQ(coins->totalCount(), 2u);
  EXPECT_TRUE(out[6]->Object().activeSelf());
}

TEST_F(SpawnPoolTest, SpawnReusesDespawnedInstancesAndPlacesThem) {
  SceneObject& parent = SceneObject::Create("Parent");
  engine::Transform* first =
      spawnPool.Spawn(prefab, {1, 2, 3}, engine::Quaternion::identity(), &parent.GetTransform());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(spawnPool.HasPrefabPool("Coin"));  // made with the package's defaults
  EXPECT_EQ(first->parent(), &parent.GetTransform());
  EXPECT_EQ(first->position(), (engine::Vector3{1, 2, 3}));
  EXPECT_TRUE(spawnPool.IsSpawned(*first));

  ASSERT_TRUE(spawnPool.Despawn(*first));
  EXPECT_FALSE(first->Object().activeSelf());
  EXPECT_EQ(first->parent(), &spawnPool.GetTransform());
  EXPECT_FALSE(spawnPool.Despawn(*first));  // already despawned
  EXPECT_FALSE(spawnPool.Despawn(parent.GetTransform()));

  engine::Transform* again = spawnPool.Spawn("Coin", {4, 5, 6}, engine::Quaternion::identity());
  // The same pointer shows that the despawned instance was reused, not a new copy made.
  EXPECT_EQ(again, first);
  EXPECT_TRUE(again->Object().activeSelf());
  EXPECT_EQ(spawnPool.Spawn("Nothing"), nullptr);

  // One instance is already out, so a limit of 2 lets one more spawn and refuses the next with
  // null.
  spawnPool.GetPrefabPool("Coin")->limitInstances = true;
  spawnPool.GetPrefabPool("Coin")->limitAmount = 2;
  EXPECT_NE(spawnPool.Spawn(prefab), nullptr);
  EXPECT_EQ(spawnPool.Spawn(prefab), nullptr);

  spawnPool.DespawnAll();
  EXPECT_EQ(spawnPool.GetPrefabPool("Coin")->despawnedCount(), 2u);
  // A second pool for a prefab that already has one is refused with null.
  EXPECT_FALSE(spawnPool.CreatePrefabPool(std::make_unique<PrefabPool>(prefab)));
}

TEST_F(SpawnPoolTest, ADestroyedTemplateStillSpawnsWhatIsCached) {
  auto sub = std::make_unique<PrefabPool>(prefab);
  sub->preloadAmount = 1;
  spawnPool.CreatePrefabPool(std::move(sub));
  // From here the prefab is reached by name, since its reference is dead. The one preloaded copy
  // can still be spawned; a second would need the template to copy from.
  engine::DestroyImmediate(prefab);
  engine::Transform* cached = spawnPool.Spawn("Coin");
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(spawnPool.Spawn("Coin"), nullptr);
  EXPECT_EQ(cached->name(), "Coin");
}

TEST_F(SpawnPoolTest, TemplatesFromDocumentsAndPoolsGoneWithTheirScene) {
  auto doc = engine::Template::Parse(R"({"name":"Orc","children":[{"name":"Axe"}]})");
  ASSERT_TRUE(doc);
  SceneObject* orc = spawnPool.AddTemplate(doc.value());
  ASSERT_NE(orc, nullptr);
  EXPECT_FALSE(orc->activeInHierarchy());
  spawnPool.CreatePrefabPool(std::make_unique<PrefabPool>(*orc));
  engine::Transform* spawned = spawnPool.Spawn("Orc");
  ASSERT_NE(spawned, nullptr);
  // The template itself stays inactive in the hierarchy, yet its spawned copy must be active.
  EXPECT_TRUE(spawned->Object().activeInHierarchy());
  EXPECT_NE(spawned->Find("Axe"), nullptr);

  SpawnPool& kept = SpawnPool::Create("Kept");
  kept.SetDontDestroyOnLoad(true);
  EXPECT_EQ(SpawnPool::Find("Loot"), &spawnPool);
  // Loading a scene takes Loot with it, so spawnPool must not be used after the next frame; Kept
  // survives through SetDontDestroyOnLoad.
  engine::SceneManager::LoadScene(engine::Json::parse(R"({"name":"Next","objects":[]})"));
  Step();
  EXPECT_EQ(SpawnPool::Find("Loot"), nullptr);
  EXPECT_EQ(SpawnPool::Find("Kept"), &kept);
  EXPECT_TRUE(SpawnPool::Destroy("Kept"));
  EXPECT_EQ(SpawnPool::Find("Kept"), nullptr);
  EXPECT_FALSE(SpawnPool::Destroy("Kept"));
}

}  // namespace
