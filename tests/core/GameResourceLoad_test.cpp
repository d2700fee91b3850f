/*
 * Runs GameResource against a small content package and checks what each kind of load delivers and
 * who holds the asset handle afterwards. Waiting loads run as routines of the driver that Init
 * creates, so tests call Init, start a load and then Step the engine until it finishes. The handle
 * count from Refs is the main evidence: it shows whether a handle went to the caller, to an
 * AssetLoadHandleCtrl on a scene object, to the clip cache, or back to the package. Sprite loads
 * get their own fixture because requests for one object compete with each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameResource.h"
#include "core/UniPooling.h"
#include "platform/assets/AssetTypes.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Registration.h"
#include "tests/core/ResourceFixture.h"

namespace korvo {
namespace {

using assets::OperationStatus;
using test::Loc;

class GameResourceLoadTest : public test::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    // The tests add ui::Image components and load a prefab by that type, so the UI types are
    // registered before any test body runs.
    ui::RegisterTypes();
  }
};

TEST_F(GameResourceLoadTest, InitCreatesTheDriverAndTheMainSpawnerOnce) {
  EXPECT_FALSE(GameResource::Root());
  EXPECT_EQ(GameResource::SpawnerMain(), nullptr);
  GameResource::Init();
  ASSERT_TRUE(GameResource::Root());
  EXPECT_EQ(GameResource::Root()->Object().name(), "[UniPooling]");
  ASSERT_NE(GameResource::SpawnerMain(), nullptr);
  EXPECT_EQ(GameResource::SpawnerMain()->PackageName(), "Main");
  EXPECT_EQ(UniPooling::GetSpawner("Main"), GameResource::SpawnerMain());
  for (const char* type : {"UniPoolingDriver", "PoolBehaviour", "AssetLoadHandleCtrl"})
    EXPECT_NE(engine::TypeRegistry::Find(type), nullptr) << type;

  // Caught by hand rather than with EXPECT_THROW so that the message can be compared too.
  try {
    GameResource::Init();
    ADD_FAILURE() << "a second Init must throw";
  } catch (const InvalidOperation& e) {
    EXPECT_STREQ(e.what(), "UniPooling is initialized !");
  }
  // Root survives scene loads.
  engine::SceneManager::LoadScene(nlohmann::ordered_json::parse(R"({"name":"Next","objects":[]})"));
  Step();
  EXPECT_TRUE(GameResource::Root());
}

TEST_F(GameResourceLoadTest, WaitingLoadsNeedInit) {
  engine::ConsoleCapture log;
  auto prefab = GameResource::LoadPrefab("Bullet", MatchMode::Prefab);
  auto clip = GameResource::Spawn_AudioClip("hit");
  engine::SceneObject& obj = engine::SceneObject::Create("Obj");
  auto sprite = GameResource::LoadSpriteAsync<assets::Texture2D>(obj, "UI/icon", nullptr);
  // No Step has run, so all three tasks must have failed inside the call itself instead of waiting
  // for a driver that does not exist.
  for (bool faulted : {prefab.IsFaulted(), clip.IsFaulted(), sprite.IsFaulted()})
    EXPECT_TRUE(faulted);
  EXPECT_EQ(clip.Result(), nullptr);
  EXPECT_TRUE(log.Contains("GameResource is not initialized."));
  EXPECT_EQ(Refs("UI/icon.png"), -1);  // nothing was loaded
}

TEST_F(GameResourceLoadTest, LoadResReleasesTextHandlesAndKeepsTheOthers) {
  auto text = GameResource::LoadRes<assets::TextAsset>("Json/Config", MatchMode::TextAsset);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), R"({"speed": 3})");
  // Refs separates two states: 0 means the asset is still loaded but nobody holds it, -1 means the
  // package has no entry for it. A text load in TextAsset mode ends at 0 because its handle is
  // released before returning.
  EXPECT_EQ(Refs("TextAsset/Json/Config.json"), 0);
  auto notes = GameResource::LoadRes<assets::TextAsset>("Notes", MatchMode::Other);
  ASSERT_NE(notes, nullptr);
  // The same asset type loaded in Other mode keeps its handle, so the mode decides the release,
  // not the type.
  EXPECT_EQ(Refs("Other/Notes.txt"), 1);
  auto icon = GameResource::LoadRes<assets::Texture2D>(Loc("UI/icon.png"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 4);

  // Drops entries whose count is 0 and leaves the rest: Config goes from 0 to -1, Notes stays at
  // 1.
  package_->UnloadUnusedAssets();
  EXPECT_EQ(text->text(), R"({"speed": 3})");  // the caller's object outlives its entry
  EXPECT_EQ(Refs("TextAsset/Json/Config.json"), -1);
  EXPECT_EQ(Refs("Other/Notes.txt"), 1);

  engine::ConsoleCapture log;
  EXPECT_EQ(GameResource::LoadRes<assets::TextAsset>("Json/Missing", MatchMode::TextAsset),
            nullptr);
  // The asset exists but is text, so asking for a texture gives null just as a missing file does.
  EXPECT_EQ(GameResource::LoadRes<assets::Texture2D>("Notes", MatchMode::Other), nullptr);
  EXPECT_EQ(GameResource::LoadRes<assets::TextAsset>("Notes", MatchMode::Other, "Nope"), nullptr);
  EXPECT_TRUE(log.Has(engine::LogLevel::Error, "Not found asset package : Nope"));

  auto async = GameResource::LoadResAsync("Notes", MatchMode::Other);
  // One handle was kept by the first LoadRes of Notes and one belongs to this call. The failed
  // texture request in between added nothing to the count.
  EXPECT_EQ(Refs("Other/Notes.txt"), 2);  // the caller's now
  async->Release();
  auto unknown = GameResource::LoadResAsync("Notes", MatchMode::Other, "Nope");
  // An unknown package still yields a handle object, already failed and carrying the message, so
  // callers can read its status without a null check.
  EXPECT_EQ(unknown->Status(), OperationStatus::Failed);
  EXPECT_EQ(unknown->LastError(), "Not found asset package : Nope");
}

TEST_F(GameResourceLoadTest, LoadPrefabGivesTheInstanceItsHandle) {
  GameResource::Init();
  auto task = GameResource::LoadPrefab("Bullet", MatchMode::Prefab);
  EXPECT_FALSE(task.IsDone());
  Step(2);
  ASSERT_TRUE(task.IsDone());
  ASSERT_FALSE(task.IsFaulted()) << task.Error();
  engine::SceneObject* instance = task.Result().Get();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->Parent(), nullptr);
  EXPECT_EQ(instance->GetTransform().position(), (engine::Vector3{1, 2, 3}));
  auto* ctrl = instance->GetComponent<AssetLoadHandleCtrl>();
  ASSERT_NE(ctrl, nullptr);
  // The component stores the location as requested, without the file extension, whereas Refs is
  // asked by file name.
  EXPECT_EQ(ctrl->GetPath(), Loc("Prefab/Bullet"));
  EXPECT_EQ(Refs("Prefab/Bullet.template"), 1);
  // Destruction takes effect during the next Step, so the count is read only after it.
  engine::Destroy(*instance);
  Step();
  EXPECT_EQ(Refs("Prefab/Bullet.template"), 0);

  // Four outcomes run side by side: a component that is found, a prefab lacking the requested
  // component, a template that cannot be instantiated, and a missing file. Only the last two are
  // faults; the second completes normally with an empty result.
  auto image = GameResource::LoadPrefab<ui::Image>("Icon", MatchMode::Prefab);
  auto notImage = GameResource::LoadPrefab<ui::Image>("Bullet", MatchMode::Prefab);
  auto broken = GameResource::LoadPrefab("Broken", MatchMode::Prefab);
  auto missing = GameResource::LoadPrefab("Missing", MatchMode::Prefab);
  Step(2);
  ASSERT_TRUE(image.Result());
  EXPECT_EQ(image.Result()->sprite(), "x");
  EXPECT_TRUE(notImage.IsDone());
  EXPECT_FALSE(notImage.IsFaulted());
  EXPECT_FALSE(notImage.Result());
  EXPECT_TRUE(broken.IsFaulted());
  EXPECT_FALSE(broken.Error().empty());
  EXPECT_EQ(Refs("Prefab/Broken.template"), 0);  // a failed load's handle is given back
  EXPECT_TRUE(missing.IsFaulted());
  // The instance that is no Image stays in the scene, holding its handle.
  Step();
  // The earlier Bullet was destroyed and stepped away, so the name can only match the instance
  // left by the ui::Image request.
  engine::SceneObject* kept = engine::SceneObject::Find("Bullet");
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->GetComponent<AssetLoadHandleCtrl>(), nullptr);
  EXPECT_EQ(kept->GetComponent<AssetLoadHandleCtrl>()->GetPath(), Loc("Prefab/Bullet"));
  EXPECT_EQ(Refs("Prefab/Bullet.template"), 1);
  engine::Destroy(*kept);
  Step();
  EXPECT_EQ(Refs("Prefab/Bullet.template"), 0);
}

TEST_F(GameResourceLoadTest, LoadsStoppedWithTheirRoutineFailAndGiveTheirHandlesBack) {
  GameResource::Init();
  auto task = GameResource::LoadPrefab("Bullet", MatchMode::Prefab);
  auto clip = GameResource::Spawn_AudioClip("boom");
  // The handle is taken in the call itself, before any Step, so a stopped load has something to
  // give back.
  EXPECT_EQ(Refs("Prefab/Bullet.template"), 1);
  GameResource::Shutdown();  // the driver goes, and its routines with it
  Step();
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_EQ(task.Error(), "The load was stopped before it finished.");
  EXPECT_TRUE(clip.IsDone());
  // A stopped clip load is finished with a null clip, so code waiting on it does not hang.
  EXPECT_EQ(clip.Result(), nullptr);
  EXPECT_EQ(Refs("Prefab/Bullet.template"), 0);
  EXPECT_EQ(Refs("Other/Audio/boom.wav"), 0);
}

class SpriteLoadTest : public GameResourceLoadTest {
 protected:
  // The base set-up has to run first: it prepares the package and registers the image type that
  // AddComponent needs here.
  void SetUp() override {
    GameResourceLoadTest::SetUp();
    GameResource::Init();
    obj_ = &engine::SceneObject::Create("Icon");
    image_ = &obj_->AddComponent<ui::Image>();
  }

  // Shows the texture on the object's image and records its name.
  Task<> Load(const std::string& path) {
    // The callback records "null" for an empty texture, which lets a test tell a delivery of
    // nothing from no delivery at all. It writes through the fixture, so shown_ also gives the
    // order of deliveries.
    return GameResource::LoadSpriteAsync<assets::Texture2D>(
        *obj_, path,
        [this](std::shared_ptr<assets::Texture2D> texture) {
          shown_.push_back(texture ? texture->Name() : "null");
          image_->SetSprite(texture ? texture->Name() : "");
        },
        MatchMode::UI);
  }
  // Looked up anew on each call, since the component is absent until a load has succeeded.
  AssetLoadHandleCtrl* Ctrl() const { return obj_->GetComponent<AssetLoadHandleCtrl>(); }

  engine::SceneObject* obj_ = nullptr;
  ui::Image* image_ = nullptr;
  std::vector<std::string> shown_;
};

TEST_F(SpriteLoadTest, TheSamePathReusesTheHeldHandle) {
  auto first = Load("icon");
  EXPECT_FALSE(first.IsDone());
  Step(2);
  EXPECT_TRUE(first.IsDone());
  EXPECT_EQ(image_->sprite(), "icon");
  auto again = Load("icon");
  // No Step lies between the request and this check, so the callback ran inside the call. The
  // count below stays at 1 because the held handle is used again rather than a second one taken.
  EXPECT_TRUE(again.IsDone());  // nothing to load
  EXPECT_EQ(shown_, (std::vector<std::string>{"icon", "icon"}));
  EXPECT_EQ(Refs("UI/icon.png"), 1);
  ASSERT_NE(Ctrl(), nullptr);
  EXPECT_EQ(Ctrl()->GetPath(), Loc("UI/icon"));

  // A held handle still loading delivers when it completes; one that failed delivers nullptr.
  const struct {
    // Both lists hold the deliveries so far, not those of one phase. For "missing" the single
    // "null" arrives at once and the step adds no second one; for "frame" the list is empty until
    // the step.
    const char* path;
    std::vector<std::string> atOnce, afterStep;
  } cases[] = {
      {"frame", {}, {"frame"}},
      {"missing", {"null"}, {"null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    engine::SceneObject& other = engine::SceneObject::Create("Other");
    auto held = GameResource::LoadResAsync(c.path, MatchMode::UI);
    // The path is the full location without extension, the same form a finished load leaves in
    // GetPath; the reuse depends on the two matching.
    other.AddComponent<AssetLoadHandleCtrl>().SetHanler(Loc(std::string("UI/") + c.path), held);
    std::vector<std::string> delivered;
    auto reuse = GameResource::LoadSpriteAsync<assets::Texture2D>(
        other, c.path,
        [&](std::shared_ptr<assets::Texture2D> t) { delivered.push_back(t ? t->Name() : "null"); },
        MatchMode::UI);
    // Done even for "frame", whose texture has not been delivered yet. On this route a finished
    // task does not mean that the callback has run.
    EXPECT_TRUE(reuse.IsDone());
    EXPECT_EQ(delivered, c.atOnce);
    Step();
    EXPECT_EQ(delivered, c.afterStep);
    EXPECT_EQ(other.GetComponent<AssetLoadHandleCtrl>()->GetHandle(), held);  // left as it was
    // The object and its handle must be gone before the next round, and the callback refers to a
    // list that ends with this one.
    engine::Destroy(other);
    Step();
  }
}

TEST_F(SpriteLoadTest, TheHandleComponentComesWithTheFirstSuccessfulLoad) {
  auto missing = Load("missing");
  Step(2);
  EXPECT_TRUE(missing.IsDone());
  EXPECT_EQ(Ctrl(), nullptr);  // a failed load leaves the object as it was
  auto icon = Load("icon");
  // The component is added when the load completes, not when it is requested.
  EXPECT_EQ(Ctrl(), nullptr);
  Step(2);
  ASSERT_NE(Ctrl(), nullptr);
  EXPECT_EQ(Ctrl()->GetPath(), Loc("UI/icon"));
  EXPECT_EQ(Refs("UI/icon.png"), 1);

  // Two loads onto an object without the component: the most recent one still ends up shown
  // and held, and the older one's handle goes back.
  engine::SceneObject& bare = engine::SceneObject::Create("Bare");
  std::vector<std::string> shown;
  auto into = [&](std::shared_ptr<assets::Texture2D> t) { shown.push_back(t->Name()); };
  // The returned tasks are dropped, yet both loads run to their end: the driver keeps them going,
  // not the caller's task.
  GameResource::LoadSpriteAsync<assets::Texture2D>(bare, "a", into, MatchMode::UI);
  GameResource::LoadSpriteAsync<assets::Texture2D>(bare, "b", into, MatchMode::UI);
  EXPECT_EQ(bare.GetComponent<AssetLoadHandleCtrl>(), nullptr);
  Step(3);
  ASSERT_FALSE(shown.empty());
  // Only the last delivery is fixed. Whether "a" is shown briefly before "b" is left open here.
  EXPECT_EQ(shown.back(), "b");
  ASSERT_NE(bare.GetComponent<AssetLoadHandleCtrl>(), nullptr);
  EXPECT_EQ(bare.GetComponent<AssetLoadHandleCtrl>()->GetPath(), Loc("UI/b"));
  EXPECT_EQ(Refs("UI/a.png"), 0);
  EXPECT_EQ(Refs("UI/b.png"), 1);
}

TEST_F(SpriteLoadTest, ADifferentPathReplacesTheHandleOnlyOnceItHasLoaded) {
  Load("icon");
  Step(2);
  auto next = Load("frame");
  // Holding the old handle until the new texture is ready keeps the shown asset loaded in the
  // meantime. If the new load fails, as "missing" does below, the old one is simply kept.
  EXPECT_EQ(Refs("UI/icon.png"), 1);  // not before the new one loaded
  Step(2);
  EXPECT_TRUE(next.IsDone());
  EXPECT_EQ(Refs("UI/icon.png"), 0);
  EXPECT_EQ(Refs("UI/frame.png"), 1);
  EXPECT_EQ(image_->sprite(), "frame");

  // A failed load calls nothing and keeps what is shown.
  auto missing = Load("missing");
  Step(2);
  EXPECT_TRUE(missing.IsDone());
  EXPECT_EQ(shown_, (std::vector<std::string>{"icon", "frame"}));
  EXPECT_EQ(Ctrl()->GetPath(), Loc("UI/frame"));
  EXPECT_EQ(Refs("UI/frame.png"), 1);

  // Destroying the object gives its handle back.
  engine::Destroy(*obj_);
  Step();
  EXPECT_EQ(Refs("UI/frame.png"), 0);
}

TEST_F(SpriteLoadTest, TheMostRecentRequestWinsWhateverOrderTheLoadsFinishIn) {
  // The newer request finishes first: "frame" is loaded already, "icon" is not.
  auto frame = GameResource::LoadResAsync("frame", MatchMode::UI);
  // Completes the load on the spot, so the later request for "frame" finds its asset ready while
  // "icon" still has to load.
  frame->WaitForAsyncComplete();
  auto older = Load("icon");
  auto newer = Load("frame");
  Step(3);
  // A superseded request still completes its task; what it loses is its callback and its handle.
  EXPECT_TRUE(older.IsDone());
  EXPECT_TRUE(newer.IsDone());
  EXPECT_EQ(shown_, (std::vector<std::string>{"frame"}));
  EXPECT_EQ(image_->sprite(), "frame");
  EXPECT_EQ(Ctrl()->GetPath(), Loc("UI/frame"));
  EXPECT_EQ(Refs("UI/icon.png"), 0);  // the dropped load's handle is released at once
  // One handle is the test's own from LoadResAsync, the other is held by the object.
  EXPECT_EQ(Refs("UI/frame.png"), 2);

  // The older request finishes first: dropped all the same.
  shown_.clear();
  auto a = GameResource::LoadResAsync("a", MatchMode::UI);
  a->WaitForAsyncComplete();
  // The same race with the speeds swapped: "a" is ready and "b" is not. Since "a" is dropped here
  // too, the order of the requests decides, not the order in which they finish.
  auto olderFast = Load("a");
  auto newerSlow = Load("b");
  Step(3);
  EXPECT_EQ(shown_, (std::vector<std::string>{"b"}));
  EXPECT_EQ(Ctrl()->GetPath(), Loc("UI/b"));
  EXPECT_EQ(Refs("UI/a.png"), 1);      // only the caller's own handle
  EXPECT_EQ(Refs("UI/frame.png"), 1);  // the object gave its old one back

  // A request answered from the held handle supersedes a load still on its way.
  shown_.clear();
  auto pending = Load("c");
  // The object holds "b" at this point, so this is answered inside the call. It still counts as
  // the newest request, which is why "c" is discarded when it arrives.
  auto reuse = Load("b");
  EXPECT_EQ(shown_, (std::vector<std::string>{"b"}));
  Step(3);
  EXPECT_EQ(shown_, (std::vector<std::string>{"b"}));
  EXPECT_EQ(Ctrl()->GetPath(), Loc("UI/b"));
  EXPECT_EQ(Refs("UI/c.png"), 0);
  frame->Release();
  a->Release();
}

TEST_F(SpriteLoadTest, ATargetDestroyedMeanwhileGetsNothingAndTheHandleIsReleased) {
  auto task = Load("icon");
  // The load is still on its way here. When it finishes it must notice that the object is gone,
  // skip the callback, give back the handle and still complete the task.
  engine::Destroy(*obj_);
  Step(3);
  EXPECT_TRUE(task.IsDone());
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Refs("UI/icon.png"), 0);
}

TEST_F(GameResourceLoadTest, SceneLoadsReportTheirStatusAfterTheOptionalUnload) {
  std::vector<std::string> events;
  engine::ConsoleCapture log;
  // Leaves the entry loaded with a count of 0, which gives the unload something to remove; -1
  // below proves that it ran.
  GameResource::LoadRes<assets::TextAsset>("Json/Config", MatchMode::TextAsset);  // unused now
  GameResource::LoadSceneAsync("Battle", true, [&](bool ok) {
    events.push_back(ok ? "loaded" : "failed");
    // Looks for the unload's log line at the moment of the callback, so the order is tested and
    // not just the fact that both happened.
    events.push_back(log.Contains("[GameLog] UnloadUnusedAssets time:") ? "after unload" : "early");
  });
  GameResource::LoadSceneAsync("Missing", false, [&](bool ok) {
    events.push_back(ok ? "missing loaded" : "missing failed");
  });
  Step(3);
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "after unload", "missing failed"}));
  EXPECT_EQ(engine::SceneManager::ActiveScene().name(), "Battle");
  EXPECT_EQ(Refs("TextAsset/Json/Config.json"), -1);

  // The unload always targets "Main", whatever package the scene came from.
  assets::test::WriteFile(dir_.path() / "extra" / Loc("Scene/Side.scene"),
                          R"({"name":"Side","objects":[]})");
  auto* extra = assets::AssetSystem::CreatePackage("Extra");
  extra->InitializeAsync(assets::EditorSimulateParameters{dir_.path() / "extra"})
      ->WaitForAsyncComplete();
  // The first unload removed this entry, so it is loaded again. Its disappearance after a scene
  // load from "Extra" shows that the unload went to "Main".
  GameResource::LoadRes<assets::TextAsset>("Json/Config", MatchMode::TextAsset);
  bool done = false;
  GameResource::LoadSceneAsync(
      "Side", true, [&](bool ok) { done = ok; }, "Extra");
  GameResource::LoadSceneAsync(
      "Side", false, [&](bool ok) { events.push_back(ok ? "unknown loaded" : "unknown failed"); },
      "Nope");
  // Checked before any Step: an unknown package reports failure during the call.
  EXPECT_EQ(events.back(), "unknown failed");
  Step(3);
  EXPECT_TRUE(done);
  EXPECT_EQ(Refs("TextAsset/Json/Config.json"), -1);
}

TEST_F(GameResourceLoadTest, UnloadUnusedAssetsLogsTimeAndTheProcessMemory) {
  // 2000 x 1250 RGBA: 10,000,000 decoded bytes, freed by the unload.
  assets::test::WriteFile(content_ / Loc("Other/big.png"), assets::test::MakePng(2000, 1250));
  // A second package over the same content folder, so that unloading "Big" can be told apart from
  // unloading the fixture's own package.
  auto* big = assets::AssetSystem::CreatePackage("Big");
  big->InitializeAsync(assets::EditorSimulateParameters{content_})->WaitForAsyncComplete();
  // Releasing at once leaves the decoded texture in memory with no handle on it, ready for the
  // unload to free.
  big->LoadAssetSync(Loc("Other/big.png"))->Release();
  auto kept = package_->LoadAssetSync(Loc("Other/Notes.txt"));
  (void)kept;
  // Memory the process holds outside the asset layer counts as well.
  std::vector<char> held(30'000'000, 1);
  engine::ConsoleCapture log;
  GameResource::UnloadUnusedAssets("Big");
  auto lines = log.Lines(engine::LogLevel::Info);
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  long long ms = -1, before = -1, after = -1, freed = -1;
  char end = 0;
  // The final %c is a trap for trailing text: sscanf returns 4 when the line ends after the last
  // number and 5 when anything follows it.
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "[GameLog] UnloadUnusedAssets time:%lldms mem:%lld -> %lld "
                        "delete:%lld%c",
                        &ms, &before, &after, &freed, &end),
            4)
      << line;
  EXPECT_GE(ms, 0);
  // The 30 MB buffer and the 10 MB texture make at least 40 before the unload, and the buffer
  // alone at least 30 after it.
  EXPECT_GE(before, 40) << line;
  EXPECT_GE(after, 30) << line;
  // The unload frees the texture's 10 MB; the figures are truncated megabytes, and the rest of
  // the process may allocate or free a little meanwhile.
  EXPECT_GE(freed, 9) << line;
  EXPECT_LE(freed, 11) << line;
  // Each figure is cut to whole megabytes separately, so they can differ by one. From 52.0 to 41.9
  // the line shows 52 and 41, a difference of 11, while the 10.1 freed shows as 10.
  EXPECT_LE(std::abs((before - after) - freed), 1) << line;
  // Reading the buffer after the measurement keeps it in use, so the allocation cannot be
  // optimised away.
  EXPECT_EQ(held[12345], 1);
  EXPECT_EQ(Refs("Other/Notes.txt"), 1);  // another package's assets stay
}

TEST_F(GameResourceLoadTest, AudioClipsAreCachedByName) {
  GameResource::Init();
  auto hit = GameResource::Spawn_AudioClip("hit");
  EXPECT_FALSE(hit.IsDone());
  Step(2);
  ASSERT_NE(hit.Result(), nullptr);
  // "hit" has no dot and becomes "hit.wav", so both spellings share one cache key.
  auto sameKey = GameResource::Spawn_AudioClip("hit.wav");
  EXPECT_TRUE(sameKey.IsDone());  // from the cache, at once
  EXPECT_EQ(sameKey.Result(), hit.Result());

  // Two overlapping loads of one name: one cache entry, one handle kept.
  auto boom1 = GameResource::Spawn_AudioClip("boom");
  // Starts before the first load has finished, so the cache cannot answer it yet and both are
  // under way together.
  auto boom2 = GameResource::Spawn_AudioClip("boom");
  // A name with a "." anywhere gets no ".wav": the clip is found by its stem.
  auto click = GameResource::Spawn_AudioClip("ui.v2/click");
  auto mp3 = GameResource::Spawn_AudioClip("hit.mp3");
  Step(2);
  ASSERT_NE(boom1.Result(), nullptr);
  EXPECT_EQ(boom1.Result(), boom2.Result());
  EXPECT_EQ(Refs("Other/Audio/boom.wav"), 1);
  ASSERT_NE(click.Result(), nullptr);
  EXPECT_TRUE(mp3.IsDone());
  // The dot in "hit.mp3" stops ".wav" from being added, and no such clip exists. The result is
  // null, and the key list below shows that a failed name is not cached.
  EXPECT_EQ(mp3.Result(), nullptr);

  std::vector<std::string> keys;
  for (auto& [key, clip] : GameResource::m_audioClips()) keys.push_back(key);
  // Sorted so that the comparison does not depend on the order in which the cache is walked.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"boom.wav", "hit.wav", "ui.v2/click"}));
}

}  // namespace
}  // namespace korvo
