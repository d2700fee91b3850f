/*
 * Exercises template instantiation, scene loading and coroutine waits against a package that is
 * packed and initialized offline for each test. Asynchronous operations are requested first and
 * finish during engine steps, so the tests check the pending state, run a frame or more, and then
 * read status, result and error text. Cancelling and the sync calls settle without a step. The
 * failure cases look at what an operation reports when its asset, its parent or its handle is no
 * use.
 */
#include <gtest/gtest.h>

#include "platform/assets/AssetTypes.h"
#include "platform/assets/Handles.h"
#include "platform/assets/InstantiateOperation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Transform.h"
#include "tests/platform/assets/PackageFixture.h"

namespace assets {
namespace {

using test::Loc;

class TemplatesAndScenesTest : public test::PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    // Written before Pack so that the package contains it; the scene test needs a second scene to
    // load beside Login.
    WriteFile(content_ / Loc("Scene/Battle.scene"),
              R"({"name":"Battle","objects":[{"name":"Arena"}]})");
    Pack();
    ASSERT_EQ(Init(PlayMode::Offline)->Status(), OperationStatus::Succeed);
    AssetSystem::Initialize();
  }
  void TearDown() override { PackageFixture::TearDown(); }
  using Json = nlohmann::ordered_json;
  static void WriteFile(const std::filesystem::path& p, const std::string& s) {
    test::WriteFile(p, s);
  }
};

TEST_F(TemplatesAndScenesTest, InstantiateWaitsForTheTemplateAndPlacesTheInstance) {
  auto handle = package_->LoadAssetAsync(Loc("UI/Panel"));
  // Requested while the panel is still loading, so the operation has to wait for its handle and
  // cannot be done before a frame runs.
  auto atRoot = handle->InstantiateAsync();
  engine::SceneObject& holder = engine::SceneObject::Create("Holder");
  auto underParent = handle->InstantiateAsync(&holder.GetTransform());
  EXPECT_FALSE(atRoot->IsDone());
  engine::Engine::Step(0.016f);  // the asset step loads the template, then instantiates
  ASSERT_EQ(atRoot->Status(), OperationStatus::Succeed) << atRoot->Error();
  ASSERT_EQ(underParent->Status(), OperationStatus::Succeed) << underParent->Error();
  engine::SceneObject* a = atRoot->Result();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "Panel");
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_NE(a->GetTransform().Find("Title"), nullptr);
  EXPECT_EQ(underParent->Result()->Parent(), &holder);

  auto now = handle->InstantiateSync();
  EXPECT_EQ(now->Status(), OperationStatus::Succeed);
  // The operation outlives the instance it made, so Result has to read as null after the
  // destruction instead of returning a stale pointer.
  engine::DestroyImmediate(*now->Result());
  EXPECT_EQ(now->Result(), nullptr);  // destroyed instances read as none
}

TEST_F(TemplatesAndScenesTest, InstantiationFailuresAndCancel) {
  auto handle = package_->LoadAssetSync(Loc("UI/Panel"));
  auto cancelled = handle->InstantiateAsync();
  int completions = 0;
  cancelled->AddCompleted([&](AsyncOperation&) { ++completions; });
  // The callback runs during the first Cancel, before any frame; the second Cancel must leave the
  // count at 1.
  cancelled->Cancel();
  cancelled->Cancel();
  EXPECT_EQ(cancelled->Error(), "User cancelled !");
  EXPECT_EQ(completions, 1);
  // If the cancelled operation were still queued, this frame would create the panel.
  engine::Engine::Step(0.016f);
  EXPECT_EQ(cancelled->Result(), nullptr);
  EXPECT_EQ(engine::SceneObject::Find("Panel"), nullptr);  // nothing was created

  // The text asset itself loads; what fails is instantiating it, with an error that says why.
  auto text = package_->LoadAssetSync(Loc("Json/Config"));
  auto notTemplate = text->InstantiateSync();
  EXPECT_EQ(notTemplate->Status(), OperationStatus::Failed);
  EXPECT_NE(notTemplate->Error().find("not a template"), std::string::npos);

  engine::SceneObject& parent = engine::SceneObject::Create("Parent");
  auto orphan = handle->InstantiateAsync(&parent.GetTransform());
  // The parent goes away between the request and the frame that would use it, so the operation
  // must fail instead of attaching an instance to a destroyed transform.
  engine::DestroyImmediate(parent);
  engine::Engine::Step(0.016f);
  EXPECT_EQ(orphan->Status(), OperationStatus::Failed);

  handle->Release();
  // After Release the handle still returns an operation, one that has already failed, so callers
  // can read its status without a null check.
  EXPECT_EQ(handle->InstantiateSync()->Status(), OperationStatus::Failed);
}

TEST_F(TemplatesAndScenesTest, SceneLoadsSingleAdditiveAndSuspended) {
  auto login = package_->LoadSceneAsync(Loc("Scene/Login"));
  int completions = 0;
  login->AddCompleted([&](AsyncOperation&) { ++completions; });
  engine::Engine::Step(0.016f);
  ASSERT_EQ(login->Status(), OperationStatus::Succeed) << login->Error();
  EXPECT_EQ(completions, 1);
  ASSERT_NE(login->GetScene(), nullptr);
  EXPECT_EQ(login->GetScene()->name(), "Login");
  EXPECT_EQ(package_->RefCount(Loc("Scene/Login")), 0);  // the document is not kept

  auto battle = package_->LoadSceneAsync(Loc("Scene/Battle"), SceneLoadMode::Additive, true);
  engine::Engine::Step(0.016f);
  // A second frame shows that the load is held back and not merely one frame late. After
  // UnSuspend, one more step finishes it.
  engine::Engine::Step(0.016f);
  EXPECT_FALSE(battle->IsDone());  // suspended: loaded, not created
  EXPECT_TRUE(battle->IsSuspended());
  battle->UnSuspend();
  engine::Engine::Step(0.016f);
  ASSERT_EQ(battle->Status(), OperationStatus::Succeed) << battle->Error();
  // The additive load keeps Login, so both scenes count.
  EXPECT_EQ(engine::SceneManager::LoadedScenes().size(), 2u);

  auto single = package_->LoadSceneSync(Loc("Scene/Battle"));
  ASSERT_EQ(single->Status(), OperationStatus::Succeed);
  // The sync load has already succeeded, but the scenes it replaces are checked only after another
  // frame: Login and the additive Battle are gone, and one scene is left.
  engine::Engine::Step(0.016f);
  EXPECT_EQ(login->GetScene(), nullptr);  // replaced by the single load
  EXPECT_EQ(engine::SceneManager::LoadedScenes().size(), 1u);
}

TEST_F(TemplatesAndScenesTest, FailedSceneLoadStillCompletes) {
  auto missing = package_->LoadSceneAsync(Loc("Scene/Nowhere"));
  bool completed = false;
  missing->AddCompleted([&](AsyncOperation& op) {
    completed = true;
    // Checked inside the callback, so the final status must be set before completion callbacks
    // run.
    EXPECT_EQ(op.Status(), OperationStatus::Failed);
  });
  engine::Engine::Step(0.016f);
  EXPECT_TRUE(completed);
  EXPECT_NE(missing->Error().find("Not found asset"), std::string::npos) << missing->Error();
  // This location exists but holds a template, so the load fails on the type and not on the
  // lookup.
  auto notAScene = package_->LoadSceneAsync(Loc("UI/Panel"));
  engine::Engine::Step(0.016f);
  EXPECT_NE(notAScene->Error().find("not of the requested type"), std::string::npos);
}

// The handle is taken by value, so the coroutine frame keeps it alive while suspended. The out
// pointer is not owned: the caller's string must outlive the routine.
engine::Routine AwaitText(std::shared_ptr<AssetHandle> handle, std::string* out) {
  co_await handle;
  *out = handle->GetAssetObject<TextAsset>()->text();
}

TEST_F(TemplatesAndScenesTest, RoutinesAwaitHandles) {
  std::string text;
  engine::RoutineScheduler::Start(AwaitText(package_->LoadAssetAsync(Loc("Json/Config")), &text),
                                  nullptr);
  EXPECT_TRUE(text.empty());
  // Stops as soon as the text arrives and after three frames at the latest, so a load that never
  // finishes fails the comparison below instead of hanging the test.
  for (int i = 0; i < 3 && text.empty(); ++i) engine::Engine::Step(0.016f);
  EXPECT_EQ(text, R"({"speed": 3})");
}

}  // namespace
}  // namespace assets
