/*
 * Checks instance pooling through its public calls: a spawner finds or creates a pool for an
 * asset, a spawn hands an instance out behind a handle, and that handle later restores it to the
 * pool's cache or discards it. The fixture starts the pooling system and a spawner for the "Main"
 * package before each test. Assertions compare the pool's own numbers with the objects really in
 * the scene, so a count that drifts from reality shows up. Loading, destruction and idle unloading
 * take effect over frames, which is why many checks follow a Step().
 */
#include "core/UniPooling.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Exceptions.h"
#include "core/PoolBehaviour.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeRegistry.h"
#include "tests/core/ResourceFixture.h"

namespace korvo {
namespace {

using assets::OperationStatus;
using engine::Quaternion;
using engine::Vector3;
using test::Loc;

const std::string kBullet = "Bullet";  // in the Prefab category

// Live objects with this name, active or not, in every scene.
int CountObjects(std::string_view name) {
  int n = 0;
  // Looking only at Transform components keeps an object that carries several components from
  // being counted more than once. Objects already marked for destruction are left out, so the
  // count is right even before the frame that removes them.
  for (engine::Component* c : engine::AllComponents(true))
    if (dynamic_cast<engine::Transform*>(c) && c->Object().name() == name &&
        !c->Object().destroyPending())
      ++n;
  return n;
}

// Puts the exception's type in front of its message, so one string comparison checks both. Other
// exception types are not caught and fail the calling test, and the fallback text cannot match an
// expectation that starts with a type name.
template <class F>
std::string ThrownText(F&& f) {
  try {
    f();
  } catch (const InvalidOperation& e) {
    return std::string("InvalidOperation: ") + e.what();
  } catch (const ArgumentOutOfRange& e) {
    return std::string("ArgumentOutOfRange: ") + e.what();
  }
  return "nothing thrown";
}

class UniPoolingTest : public test::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    // Has to come before CreateSpawner, because the spawner's root object is parented under the
    // driver's object.
    driver_ = UniPooling::Initalize();
    spawner_ = UniPooling::CreateSpawner("Main");
  }

  // Returns null when the spawner holds no pool for that location, which the idle test uses to see
  // an unload. The returned pointer shares ownership, so a pool fetched earlier can still be
  // inspected after the spawner has dropped it.
  std::shared_ptr<GameObjectPool> Pool(const std::string& rest = "Prefab/Bullet") const {
    return spawner_->TryGetPool(Loc(rest));
  }

  engine::Ref<UniPoolingDriver> driver_;
  std::shared_ptr<Spawner> spawner_;
};

TEST_F(UniPoolingTest, InitializeOnceAndSpawnersPerInitializedPackage) {
  ASSERT_TRUE(driver_);
  engine::SceneObject& root = driver_->Object();
  EXPECT_EQ(root.name(), "[UniPooling]");
  EXPECT_EQ(root.scene(), &engine::SceneManager::KeepScene());
  EXPECT_EQ(ThrownText([] { UniPooling::Initalize(); }),
            "InvalidOperation: UniPooling is initialized !");

  // One spawner per package, its root named after the package under "[UniPooling]".
  EXPECT_EQ(UniPooling::CreateSpawner("Main"), spawner_);
  EXPECT_EQ(spawner_->PackageName(), "Main");
  ASSERT_TRUE(spawner_->_spawnerRoot);
  EXPECT_EQ(spawner_->_spawnerRoot->Parent(), &root);
  EXPECT_EQ(spawner_->_spawnerRoot->name(), "Main");

  // Three ways a package can be unusable, each with its own message: "Fresh" exists but was never
  // initialised, "Broken" was initialised from a folder that does not exist and failed, and "Nope"
  // was never created.
  assets::AssetSystem::CreatePackage("Fresh");
  assets::Package* broken = assets::AssetSystem::CreatePackage("Broken");
  broken->InitializeAsync(assets::EditorSimulateParameters{dir_.path() / "missing"})
      ->WaitForAsyncComplete();
  EXPECT_EQ(ThrownText([] { UniPooling::CreateSpawner("Nope"); }),
            "InvalidOperation: Not found asset package : Nope");
  EXPECT_EQ(ThrownText([] { UniPooling::CreateSpawner("Fresh"); }),
            "InvalidOperation: Asset package Fresh not initialize !");
  EXPECT_EQ(ThrownText([] { UniPooling::CreateSpawner("Broken"); }),
            "InvalidOperation: Asset package Broken initialize failed !");

  engine::ConsoleCapture log;
  EXPECT_TRUE(UniPooling::HasSpawner("Main"));
  EXPECT_FALSE(UniPooling::HasSpawner("Fresh"));
  EXPECT_EQ(UniPooling::GetSpawner("Main"), spawner_);
  // A lookup that finds nothing answers with null and leaves a warning in the log, whereas
  // creating a spawner for an unusable package throws.
  EXPECT_EQ(UniPooling::GetSpawner("Fresh"), nullptr);
  EXPECT_TRUE(log.Has(engine::LogLevel::Warning, "Not found spawner : Fresh"));

  // After Destroy the whole can be set up again.
  UniPooling::Destroy();
  // The initialised flag and the spawner lookup must change at once, while the driver object is
  // only checked after a Step, when its destruction has taken effect.
  EXPECT_FALSE(UniPooling::_isInitialize());
  EXPECT_FALSE(UniPooling::HasSpawner("Main"));
  Step();
  EXPECT_FALSE(driver_);
  auto again = UniPooling::Initalize();
  EXPECT_TRUE(again);
  // The fixture still holds the old spawner, so its address cannot have been reused and the
  // inequality proves that a new one was made.
  EXPECT_NE(UniPooling::CreateSpawner("Main"), spawner_);
}

TEST_F(UniPoolingTest, DriverTypesAreRegistered) {
  PoolBehaviour::RegisterType();
  EXPECT_NE(engine::TypeRegistry::Find("UniPoolingDriver"), nullptr);
  const engine::TypeInfo* pooled = engine::TypeRegistry::Find("PoolBehaviour");
  // Stops the test on null, since the next check dereferences the pointer.
  ASSERT_NE(pooled, nullptr);
  EXPECT_NE(engine::TypeRegistry::FindField(*pooled, "Frequency"), nullptr);
}

TEST_F(UniPoolingTest, SpawnRestoreSpawnReusesTheInstanceAndForceCloneMakesANewOne) {
  auto first = spawner_->SpawnAsync(kBullet, MatchMode::Prefab);
  EXPECT_FALSE(first->IsDone());
  auto pool = Pool();
  ASSERT_NE(pool, nullptr);  // created implicitly: one pre-instantiated, 30 s idle time
  EXPECT_EQ(pool->_initCapacity, 1);
  EXPECT_EQ(pool->_maxCapacity, Spawner::kMaxCapacity);
  EXPECT_FLOAT_EQ(pool->_destroyTime, 30.0f);
  // An instance counts as out from the moment it is asked for: the handle is not done yet, but the
  // count is already 1.
  EXPECT_EQ(pool->SpawnCount, 1);
  EXPECT_EQ(pool->_root->name(), Loc("Prefab/Bullet"));
  EXPECT_EQ(pool->_root->Parent(), spawner_->_spawnerRoot.Get());
  Step();
  ASSERT_EQ(first->Status(), OperationStatus::Succeed) << first->Error();
  engine::SceneObject* a = first->GameObj();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_EQ(a->Parent(), nullptr);

  // Restoring takes effect within the call, with no Step needed: the instance is switched off,
  // moved under the pool's root and put back at the origin.
  first->Restore();
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(a->Parent(), pool->_root.Get());
  EXPECT_EQ(a->GetTransform().position(), Vector3::zero());
  EXPECT_EQ(pool->CacheCount(), 1);
  EXPECT_EQ(pool->SpawnCount, 0);

  auto second = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  EXPECT_EQ(second->GameObj(), a);
  auto clone = spawner_->SpawnSync(kBullet, MatchMode::Prefab, true);
  ASSERT_EQ(clone->Status(), OperationStatus::Succeed) << clone->Error();
  EXPECT_NE(clone->GameObj(), a);
  // The reused instance and the forced clone both count, which gives 2.
  EXPECT_EQ(pool->SpawnCount, 2);
  // The async, sync and forced spawns all resolved to the same location and so shared one pool.
  EXPECT_EQ(spawner_->_gameObjectPools.size(), 1u);
}

TEST_F(UniPoolingTest, HandOutPlacesTheInstanceAndRestoreUndoesItsScale) {
  engine::SceneObject& holder = engine::SceneObject::Create("Holder");
  // The holder is moved off the origin to tell world from local placement. A requested x of 1 must
  // stay 1 in the world; read as a local value under this parent it would come out as 11.
  holder.GetTransform().SetPosition({10, 0, 0});
  Quaternion turn = Quaternion::Euler({0, 90, 0});
  auto handle = spawner_->SpawnSync(kBullet, &holder.GetTransform(), Vector3{1, 2, 3}, turn,
                                    MatchMode::Prefab, false, {std::any(7)});
  ASSERT_EQ(handle->Status(), OperationStatus::Succeed) << handle->Error();
  engine::SceneObject* b = handle->GameObj();
  EXPECT_EQ(b->Parent(), &holder);
  EXPECT_NEAR(b->GetTransform().position().x, 1, 1e-4);
  EXPECT_NEAR(b->GetTransform().position().z, 3, 1e-4);
  EXPECT_NEAR(Quaternion::Angle(b->GetTransform().rotation(), turn), 0, 1e-2);
  EXPECT_EQ(b->GetTransform().localScale(), (Vector3{2, 2, 2}));  // local values kept
  ASSERT_EQ(handle->UserDatas.size(), 1u);
  EXPECT_EQ(std::any_cast<int>(handle->UserDatas[0]), 7);

  // Stands for a user changing the instance while it is out. The next hand-out must bring back the
  // prefab's scale of 2, not the 5 set here.
  b->GetTransform().SetLocalScale({5, 5, 5});
  handle->Restore();
  auto again = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  ASSERT_EQ(again->GameObj(), b);
  EXPECT_EQ(b->GetTransform().localScale(), (Vector3{2, 2, 2}));
  // Neither the holder nor the position from the first hand-out may carry over to a spawn that
  // names no parent or place.
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(b->GetTransform().position(), Vector3::zero());
}

TEST_F(UniPoolingTest, MaxCapacityBoundsTheCache) {
  auto created = spawner_->CreateGameObjectPoolSync(kBullet, MatchMode::Prefab, false, 0, 2);
  EXPECT_EQ(created->Status(), OperationStatus::Succeed) << created->Error();
  auto pool = Pool();
  std::vector<std::shared_ptr<SpawnHandle>> out;
  // The maximum limits what the cache keeps, not how many can be out, so a third spawn succeeds
  // although the maximum is 2.
  for (int i = 0; i < 3; ++i) out.push_back(spawner_->SpawnSync(kBullet, MatchMode::Prefab));
  engine::SceneObject* third = out[2]->GameObj();
  ASSERT_NE(third, nullptr);
  // Taken before the restore because the raw pointer must not be used once the object is gone; the
  // Ref turns false instead.
  engine::Ref<engine::SceneObject> thirdRef(third);
  // The first two restores fill the cache and the third finds it full, so that instance is
  // destroyed. It still leaves the spawn count, which goes from 3 to 0.
  for (auto& h : out) h->Restore();
  EXPECT_EQ(pool->CacheCount(), 2);
  EXPECT_EQ(pool->SpawnCount, 0);
  Step();
  EXPECT_FALSE(thirdRef);
  EXPECT_EQ(CountObjects("Bullet"), 2);
}

TEST_F(UniPoolingTest, PoolCreationChecksCapacityAndReusesAnExistingPool) {
  EXPECT_EQ(ThrownText([&] {
              spawner_->CreateGameObjectPoolSync(kBullet, MatchMode::Prefab, false, 3, 2);
            }),
            "ArgumentOutOfRange: The max capacity value must be greater the init capacity value.");
  // The capacity check must run before anything is built: the refused call leaves no pool, no root
  // object and no instance behind.
  EXPECT_TRUE(spawner_->_gameObjectPools.empty());
  EXPECT_EQ(spawner_->_spawnerRoot->GetTransform().childCount(), 0);
  EXPECT_EQ(CountObjects("Bullet"), 0);

  // Equal capacities are accepted; only an initial value above the maximum is refused, such as 3
  // against 2 earlier.
  auto op = spawner_->CreateGameObjectPoolSync(kBullet, MatchMode::Prefab, true, 3, 3, 5);
  EXPECT_EQ(op->Status(), OperationStatus::Succeed);
  Step();
  auto pool = Pool();
  EXPECT_EQ(pool->CacheCount(), 3);
  EXPECT_EQ(CountObjects("Bullet"), 3);
  for (auto& cached : pool->_cacheOperations) EXPECT_FALSE(cached->Result()->activeSelf());

  engine::ConsoleCapture log;
  // Asks for the same asset by its full location and another match mode, with different settings.
  // The existing pool is found and keeps its own settings, so the maximum stays 3 rather than 10,
  // and the operation still succeeds.
  auto again = spawner_->CreateGameObjectPoolAsync(Loc("Prefab/Bullet"), MatchMode::AutoMatch,
                                                   false, 0, 10, -1);
  EXPECT_TRUE(log.Has(engine::LogLevel::Warning,
                      "GameObject pool is already existed : " + Loc("Prefab/Bullet")));
  Step();
  EXPECT_EQ(again->Status(), OperationStatus::Succeed);
  EXPECT_EQ(spawner_->_gameObjectPools.size(), 1u);
  EXPECT_TRUE(pool->DontDestroy());  // unchanged
  EXPECT_EQ(pool->_maxCapacity, 3);
}

TEST_F(UniPoolingTest, PoolOperationFailures) {
  auto broken = spawner_->CreateGameObjectPoolAsync("Broken.template", MatchMode::Prefab);
  auto missing = spawner_->CreateGameObjectPoolAsync("Missing", MatchMode::Prefab);
  auto released = spawner_->CreateGameObjectPoolAsync(kBullet, MatchMode::Prefab);
  // Must stay ahead of the first Step, since a template that had already loaded would lead to a
  // different outcome. The error for a released handle differs from the one for a load that gave
  // no object, checked further down.
  spawner_->DestroyAll(true);  // releases the pools' template handles before they load
  Step();
  EXPECT_EQ(broken->Error(), "AssetOperationHandle is invalid.");

  spawner_->CreateGameObjectPoolAsync(kBullet, MatchMode::Prefab);  // fresh pool
  // These two variables now refer to second-round operations, while "released" still refers to the
  // first round. Its error must not change although a new pool now exists for the same location.
  broken = spawner_->CreateGameObjectPoolAsync("Broken.template", MatchMode::Prefab);
  missing = spawner_->CreateGameObjectPoolSync("Missing", MatchMode::Prefab, false, 1);
  Step();
  EXPECT_EQ(broken->Status(), OperationStatus::Failed);
  EXPECT_EQ(broken->Error(), "AssetObject is null.");
  EXPECT_EQ(missing->Error(), "AssetObject is null.");
  EXPECT_EQ(released->Error(), "AssetOperationHandle is invalid.");

  // Spawning from a pool whose template failed ends with the instantiation's error.
  auto spawn = spawner_->SpawnSync("Missing", MatchMode::Prefab);
  EXPECT_EQ(spawn->Status(), OperationStatus::Failed);
  EXPECT_FALSE(spawn->Error().empty());
  // A failed spawn was counted as out as well, so its handle has to be restored to bring the count
  // back to 0.
  spawn->Restore();
  EXPECT_EQ(Pool("Prefab/Missing")->SpawnCount, 0);
}

TEST_F(UniPoolingTest, IdlePoolsUnloadAfterTheirDestroyTimeOfRealTime) {
  auto handle = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  spawner_->CreateGameObjectPoolSync("Bullet.template", MatchMode::Prefab, false, 0,
                                     Spawner::kMaxCapacity, 1);  // never had an instance back
  auto pool = Pool();
  clock_.Advance(100);
  Step();
  EXPECT_NE(Pool(), nullptr);  // an instance is out
  handle->Restore();           // idle from t = 200
  clock_.Advance(30);
  Step();
  // The clock stands at 230 and the pool went idle at 200. 30 > 30 is false, so it stays; half a
  // second later 30.5 > 30 is true and it goes.
  EXPECT_NE(Pool(), nullptr);  // exactly 30 s is not more than 30 s
  clock_.Advance(0.5);
  Step();
  EXPECT_EQ(Pool(), nullptr);
  EXPECT_TRUE(pool->IsDestroyed());
  EXPECT_EQ(pool->AssetHandle, nullptr);
  EXPECT_EQ(CountObjects("Bullet"), 0);  // the cached instance went with the pool's root
  // This pool has a destroy time of only 1 and has seen 130.5 seconds pass, yet it remains,
  // because idle time starts with a returned instance.
  EXPECT_NE(Pool("Prefab/Bullet.template"), nullptr);
  EXPECT_EQ(spawner_->_gameObjectPools.size(), 1u);

  // A pool destroyed while an instance was out destroys it when it comes back.
  auto out = spawner_->SpawnSync("Bullet.template", MatchMode::Prefab);
  engine::Ref<engine::SceneObject> instance(out->GameObj());
  spawner_->DestroyAll(false);
  EXPECT_EQ(spawner_->_gameObjectPools.size(), 0u);
  ASSERT_TRUE(instance);
  EXPECT_TRUE(instance->activeSelf());  // instances out are left alone
  out->Restore();
  Step();
  EXPECT_FALSE(instance);
}

TEST_F(UniPoolingTest, DiscardGivesTheInstanceUp) {
  auto keep = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  auto drop = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  auto pool = Pool();
  // The objects are captured first, since a handle no longer gives out its instance after Discard.
  engine::Ref<engine::SceneObject> kept(keep->GameObj());
  engine::Ref<engine::SceneObject> dropped(drop->GameObj());
  // Both forms lower the spawn count and keep the instance out of the cache. The argument decides
  // whether the object is destroyed: false leaves it active in the scene, and the default destroys
  // it.
  keep->Discard(false);
  EXPECT_EQ(pool->SpawnCount, 1);
  drop->Discard();
  EXPECT_EQ(pool->SpawnCount, 0);
  EXPECT_EQ(pool->CacheCount(), 0);
  Step();
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->activeSelf());
  EXPECT_FALSE(dropped);

  engine::ConsoleCapture log;
  EXPECT_EQ(keep->GameObj(), nullptr);
  EXPECT_TRUE(log.Has(engine::LogLevel::Warning, "The spawn handle is invalid !"));
  keep->Restore();  // no effect once given up
  keep->Discard();
  // A second give-up that was counted would have taken this to -1.
  EXPECT_EQ(pool->SpawnCount, 0);
  EXPECT_TRUE(kept);
}

TEST_F(UniPoolingTest, RestoreOrDiscardBeforeTheInstanceArrivedLeavesNoHalfSetUpInstance) {
  // The implicit pool's pre-instantiated instance, restored while still on its way.
  auto early = spawner_->SpawnAsync(kBullet, MatchMode::Prefab);
  // A fresh instantiation at the scene root, restored while still on its way.
  auto clone = spawner_->SpawnAsync(kBullet, MatchMode::Prefab, true);
  int completions = 0;
  clone->AddCompleted([&](assets::AsyncOperation&) { ++completions; });
  early->Restore();
  clone->Restore();
  EXPECT_EQ(early->Status(), OperationStatus::Failed);
  EXPECT_EQ(clone->Error(), "User cancelled !");
  EXPECT_EQ(completions, 0);  // subscribers were dropped first
  auto pool = Pool();
  EXPECT_EQ(pool->SpawnCount, 0);
  // The cache holds operations rather than finished objects, so both entries count while their
  // instances are still on their way.
  EXPECT_EQ(pool->CacheCount(), 2);

  Step();
  EXPECT_EQ(CountObjects("Bullet"), 2);
  for (auto& cached : pool->_cacheOperations) {
    engine::SceneObject* instance = cached->Result();
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->activeSelf());
    EXPECT_EQ(instance->Parent(), pool->_root.Get());
  }
  EXPECT_EQ(engine::SceneObject::Find("Bullet"), nullptr);  // nothing active at the root

  // Restored, then handed out again before it arrived: the new handle places it.
  auto out1 = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  auto out2 = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  EXPECT_EQ(pool->CacheCount(), 0);
  auto clone2 = spawner_->SpawnAsync(kBullet, MatchMode::Prefab, true);
  clone2->Restore();
  auto fromCache = spawner_->SpawnAsync(kBullet, nullptr, Vector3{4, 0, 0}, Quaternion::identity(),
                                        MatchMode::Prefab);
  Step();
  ASSERT_EQ(fromCache->Status(), OperationStatus::Succeed);
  EXPECT_TRUE(fromCache->GameObj()->activeSelf());
  EXPECT_EQ(fromCache->GameObj()->GetTransform().position(), (Vector3{4, 0, 0}));

  // Discarded while on its way: nothing is ever created, with or without bDestroy.
  int before = CountObjects("Bullet");
  auto gone = spawner_->SpawnAsync(kBullet, MatchMode::Prefab, true);
  auto alsoGone = spawner_->SpawnAsync(kBullet, MatchMode::Prefab, true);
  gone->Discard();
  alsoGone->Discard(false);
  // Gives a late instantiation a further frame in which to show itself.
  Step(2);
  EXPECT_EQ(CountObjects("Bullet"), before);
}

class Pooled : public PoolBehaviour {
 public:
  int ended = 0;
  void End() override {
    ++ended;
    PoolBehaviour::End();
  }
};

TEST_F(UniPoolingTest, PoolBehaviourKeepsItsHandleAndReturnsItself) {
  auto handle = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  auto other = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  auto pool = Pool();
  engine::SceneObject* instance = handle->GameObj();
  auto& pooled = instance->AddComponent<Pooled>();
  pooled.InitSpawn(handle);
  engine::ConsoleCapture log;
  // A component keeps the first handle it was given; a second one is refused with a logged error
  // and does not replace it.
  pooled.InitSpawn(other);
  EXPECT_TRUE(
      log.Has(engine::LogLevel::Error, "<color=#db4259>[Error]</color> SpawnHandle error!"));
  EXPECT_EQ(pooled.m_handle, handle);

  pooled.Restore();
  EXPECT_EQ(pooled.m_handle, nullptr);
  EXPECT_FALSE(instance->activeSelf());
  EXPECT_EQ(pool->CacheCount(), 1);

  // Destroyed while out: its handle is given up without destroying twice.
  engine::SceneObject* second = other->GameObj();
  auto& owner = second->AddComponent<Pooled>();
  owner.InitSpawn(other);
  // Of the two spawned instances the first went back through its component, so only this one is
  // still out. Attaching a handle does not change the count.
  EXPECT_EQ(pool->SpawnCount, 1);
  // Destroys the object directly, bypassing its handle. The component has to give the handle up as
  // it goes, or the pool would count this instance as out forever.
  engine::Destroy(*second);
  Step();
  EXPECT_EQ(pool->SpawnCount, 0);

  // Without a handle, Restore destroys the object.
  engine::SceneObject& loose = engine::SceneObject::Create("Loose");
  engine::Ref<engine::SceneObject> looseRef(loose);
  loose.AddComponent<Pooled>().Restore();
  Step();
  EXPECT_FALSE(looseRef);
}

TEST_F(UniPoolingTest, DestroyTakesEveryPoolAndTheDriver) {
  auto out = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  auto cached = spawner_->SpawnSync(kBullet, MatchMode::Prefab);
  cached->Restore();
  engine::Ref<engine::SceneObject> outRef(out->GameObj());
  // Fetched before Destroy, because the pool can no longer be looked up through the spawner once
  // it has been removed.
  auto pool = Pool();
  UniPooling::Destroy();
  Step();
  EXPECT_TRUE(pool->IsDestroyed());
  EXPECT_FALSE(driver_);
  EXPECT_EQ(engine::SceneObject::Find("[UniPooling]"), nullptr);
  ASSERT_TRUE(outRef);  // out under the scene root: untouched
  out->Restore();       // ... until it comes back to the destroyed pool
  Step();
  EXPECT_FALSE(outRef);
  UniPooling::Update();  // uninitialised: nothing to tick
}

}  // namespace
}  // namespace korvo
