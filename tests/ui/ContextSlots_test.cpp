// What one engine context leaves behind (pools, tables, localization, music, update lists, run
// flags, the HUD's titles, numbers, bubbles and quads; the boot flow's SDK facades, dialogs,
// built-in file list, app run state and shared archives) is gone in the next: each starts as a
// fresh process would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "core/App.h"
#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "core/Music.h"
#include "core/SpawnPoolManager.h"
#include "hud/atlas/CAtlasMng.h"
#include "hud/base/HUDTitleBase.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/number/HUDNumberRender.h"
#include "hud/settings/HudSetting.h"
#include "hud/talk/HUDTalk.h"
#include "hud/title/HUDTitleRender.h"
#include "hud/update/UpdateManager.h"
#include "platform/android/JavaObject.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "serialization/CSerialize.h"
#include "startup/GameSdkThinking.h"
#include "startup/MessageBox.h"
#include "startup/PackageAdapters.h"
#include "startup/StreamingAssetsHelper.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "ui/Localization.h"
#include "ui/LocalizedText.h"

namespace korvo {
namespace {

// Stands in for the music tables: reports itself loaded and answers every lookup with an empty
// node, so Music gets a non-null table source without any data files.
class NoTables final : public MusicTables {
 public:
  bool IsLoaded() const override { return true; }
  json::Node GetTableData(std::string_view, int32_t) const override { return {}; }
};

// A character with an icon title, a floating number and a talk bubble over it, in the game.
void ShowHud() {
  CAtlasMng& atlas = engine::Context::Current().Slot<CAtlasMng>();  // empty: no atlas file read
  auto a = std::make_shared<UITexAtlas>();
  a->m_szAtlasName = a->m_szTexName = "ui_main";
  a->m_nTexWidth = a->m_nTexHeight = 64;
  atlas.m_TexAtlas->Set("ui_main", a);
  // Besides the title's icon, these are sprites for the digits of the 120 shown below as a
  // floating number.
  for (const char* name : {"icon", "white1", "white2", "white0"}) {
    auto sprite = std::make_shared<UISpriteInfo>();
    sprite->name = name;
    sprite->outer = sprite->inner = {0, 0, 8, 8};
    sprite->m_szAtlasName = "ui_main";
    atlas.m_AllSprite->Set(name, sprite);
  }
  // Runs once all the sprites are registered, and before SpriteNameToID is asked for the icon.
  atlas.MakeSpriteAtlasID();
  engine::Context::Current().Slot<HudSetting>().InitDefaults();
  // This screen size moves the camera scale away from its 0.8 default. Without that, the later
  // check for 0.8 could not tell a reset from a value that never changed.
  render::Renderer::Current().SetScreenSize(320, 240);
  auto& camera = engine::SceneObject::Create("camera");
  camera.SetTag(render::Camera::kMainCameraTag);
  camera.AddComponent<render::Camera>().SetScreenSize(320, 240);
  HUDTitleRender::Instance().OnEnterGame();

  auto& hero = engine::SceneObject::Create("hero");
  hero.GetTransform().SetPosition({0, 0, 10});
  HUDTitleRender& titles = HUDTitleRender::Instance();
  // RegisterTitle returns an id, and GetTitle turns it into the title. Icons are then pushed
  // between BeginTitle and EndTitle.
  HUDTitleInfo* title = titles.GetTitle(titles.RegisterTitle(&hero.GetTransform(), 1.8f, true));
  ASSERT_NE(title, nullptr);
  title->BeginTitle();
  title->PushIcon(HUDTilteType::PlayerName, atlas.SpriteNameToID("icon"));
  title->EndTitle();
  HUDNumberRender::Instance().AddHudNumber(
      &hero.GetTransform(), HUDNumberRenderType::HUD_SHOW_HP_HURT, 120, false, false, true);
  HUDTalkRender::Instance().ShowTalk(&hero.GetTransform(), "hello", 0, 3, 0);
  // Runs one frame so that the title, number and bubble are taken through the update before the
  // state is checked.
  engine::Engine::Step(0.1f);
  // These assertions make the later checks meaningful: "empty in the second context" proves
  // nothing unless the first was filled. A failure only leaves this function, so the caller has to
  // test for it.
  ASSERT_EQ(titles.m_HudTitles.size(), 1u);
  ASSERT_EQ(HUDNumberRender::Instance().LiveCount(), 1);
  ASSERT_EQ(HUDTalkRender::Instance().m_TalkList.size(), 1u);
  ASSERT_GT(HUDVertex::CreatedCount(), 0);
  // The HUD's state of the run: camera, scales set from the screen, the font and its texture.
  ASSERT_NE(HUDMesh::GetHUDMainCamera(), nullptr);
  ASSERT_NE(HUDMesh::s_fCameraScaleX(), 0.8f);
  ASSERT_TRUE(HUDTitleBase::s_pFont());
  ASSERT_FALSE(HUDMesh::State().fontTextures.empty());
}

TEST(ContextSlots, NothingOfTheFirstContextIsVisibleInTheSecond) {
  // The counter and callback are declared outside both contexts, so a callback that wrongly
  // survived would still have a valid counter to raise and would show up as a wrong count.
  int ticks = 0;
  auto tick = [&ticks](float) { ++ticks; };
  {
    test::ScopedContext first;
    engine::Console::SetStderrEnabled(false);
    ASSERT_TRUE(SpawnPoolManager::Instance().AddSpawnPool("Effects", true));
    // A null texture is enough, since only the presence of an entry is checked later.
    SpawnPoolManager::Instance().m_textures["UI/icon"] = nullptr;
    GlobalTable::Instance().LoadTables();  // no list in this context: logged, counts as loaded
    ASSERT_TRUE(GlobalTable::Instance().IsLoaded());
    Localization::AddText(engine::SceneObject::Create("text").AddComponent<LocalizedText>());
    Localization::_fonts()["_Font"] = nullptr;
    ASSERT_EQ(Localization::TextCount(), 1u);
    Music& music = engine::SceneObject::Create("music").AddComponent<Music>();
    Music::Tables() = std::make_shared<NoTables>();
    // Adding the component is what sets the instance; the test never assigns it.
    ASSERT_EQ(Music::Instance().Get(), &music);
    ShowHud();
    // A fatal assertion inside ShowHud returns from ShowHud alone, so the test must stop here
    // itself.
    if (HasFatalFailure()) return;
    UpdateManager::AddUpdate(nullptr, 0, OnUpdate(tick));
    engine::Engine::Step(0.1f);
    // ShowHud's own step ran before the callback was added, so only the step above counts.
    ASSERT_EQ(ticks, 1);
    // Both values differ from the defaults checked at the end, false and "map2d01".
    GlobalFunc::IS_FIGHT_STATE = true;
    GlobalFunc::GameSceneName = "arena";
  }
  // The first context ended with the block above, so the two never overlap.
  test::ScopedContext second;
  // Nothing of the HUD exists until asked for, and then it starts empty.
  engine::Context& context = engine::Context::Current();
  // SlotIfCreated looks without creating, and so this must come before the Instance() calls below,
  // which would bring the slots into being. The casts to const void* let pointers of different
  // types share one list.
  for (const void* made : {static_cast<const void*>(context.SlotIfCreated<HUDTitleRender>()),
                           static_cast<const void*>(context.SlotIfCreated<HUDNumberRender>()),
                           static_cast<const void*>(context.SlotIfCreated<HUDTalkRender>()),
                           static_cast<const void*>(context.SlotIfCreated<HUDVertexPool>()),
                           static_cast<const void*>(context.SlotIfCreated<HUDState>()),
                           static_cast<const void*>(context.SlotIfCreated<CAtlasMng>()),
                           static_cast<const void*>(context.SlotIfCreated<HudSetting>())})
    EXPECT_EQ(made, nullptr);
  EXPECT_EQ(HUDVertex::CreatedCount(), 0);
  EXPECT_TRUE(HUDTitleRender::Instance().m_HudTitles.empty());
  EXPECT_EQ(HUDTitleRender::Instance().m_nHudID, 0);
  EXPECT_EQ(HUDNumberRender::Instance().LiveCount(), 0);
  EXPECT_TRUE(HUDTalkRender::Instance().m_TalkList.empty());
  EXPECT_FALSE(HUDMesh::s_bEnterGame());
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), nullptr);
  // The first context had moved this scale away from 0.8, so finding 0.8 again means the state is
  // new.
  EXPECT_EQ(HUDMesh::s_fCameraScaleX(), 0.8f);
  EXPECT_EQ(HUDMesh::s_fCameraScaleY(), 0.8f);
  EXPECT_EQ(HUDMesh::s_fNumberScale(), 1);
  EXPECT_FALSE(HUDTitleBase::s_pFont());
  EXPECT_TRUE(HUDMesh::State().fontTextures.empty());
  // The first context had registered "icon"; here the name is unknown and gives 0.
  EXPECT_EQ(CAtlasMng::instance().SpriteNameToID("icon"), 0);
  EXPECT_TRUE(SpawnPoolManager::Instance().m_mapPool.empty());
  EXPECT_FALSE(SpawnPoolManager::Instance().ContainsSpawnPool("Effects"));
  EXPECT_TRUE(SpawnPoolManager::Instance().m_textures.empty());
  EXPECT_FALSE(GlobalTable::Instance().IsLoaded());
  EXPECT_EQ(Localization::TextCount(), 0u);
  EXPECT_TRUE(Localization::_fonts().empty());
  EXPECT_FALSE(Localization::TablesLoaded());
  EXPECT_FALSE(Music::Instance());
  EXPECT_EQ(Music::Tables(), nullptr);
  EXPECT_FALSE(UpdateManager::mInst());
  // Steps the second context with nothing registered in it. A callback left from the first would
  // raise the count to 2.
  engine::Engine::Step(0.1f);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(GlobalFunc::IS_FIGHT_STATE);
  EXPECT_EQ(GlobalFunc::GameSceneName, "map2d01");
}

// Counts every call that reaches it, whichever method is used, so a count of zero proves the
// viewer was left alone.
class CountingLogViewer final : public DebugLogViewer {
 public:
  void SetActive(bool) override { ++calls; }
  void ShowWindow() override { ++calls; }
  int calls = 0;
};

TEST(ContextSlots, NothingOfTheFirstBootFlowIsVisibleInTheSecond) {
  namespace fs = std::filesystem;
  // Both contexts use this one folder, so a difference between them can't come from the paths.
  testsupport::TempDir dir{"korvo-contextslots"};
  fs::create_directories(dir.Path() / "Resources");
  // start() points the streaming assets at the temporary folder, so the message box's file has to
  // be copied there from the source tree.
  fs::copy_file(fs::path(KORVO_SOURCE_DIR) / "content/builtin/Resources/MessageBox.json",
                dir.Path() / "Resources/MessageBox.json");
  // Prepares the current context, so it is called once inside each. It also rewrites the built-in
  // list to name a single file: "first.bundle" gives {"BuildinFiles": ["first.bundle"]}.
  auto start = [&](const char* builtIn) {
    engine::Console::SetStderrEnabled(false);
    engine::Application::SetStreamingAssetsPath(dir.Path());
    engine::Application::SetPersistentDataPath(dir.Path());
    engine::Prefs::Open(dir.Path() / "prefs.db");
    testsupport::WriteFile(dir.Path() / "Resources/BuildinFileManifest.json",
                           std::string(R"({"BuildinFiles": [")") + builtIn + "\"]}");
  };
  CountingLogViewer viewer;
  ByteArray firstBuffer;
  // Optional, so that the lease and the query object can be created inside the first context and
  // held beyond its end.
  std::optional<CSerialize::Lease> keptLease;
  std::optional<GameQueryServices> keptQuery;
  {
    test::ScopedContext first;
    start("first.bundle");
    ASSERT_TRUE(StreamingAssetsHelper::FileExists("Main", "first.bundle"));
    // Created while the list on disk names first.bundle, which is the answer it must still give
    // later.
    keptQuery.emplace();
    auto& sdk = engine::SceneObject::Create("sdk").AddComponent<GameSdkThinking>();
    // Here the test sets the instance itself, and GameSdk::Instance() must then lead to the same
    // component.
    GameSdkThinking::Instance() = engine::Ref<GameSdkThinking>(sdk);
    ASSERT_EQ(GameSdk::Instance().Get(), &sdk);
    auto shown = MessageBox::Show("title", "content", "ok", "no");
    // The first box stays open while this one is closed at once, which leaves one box in each of
    // the two lists.
    MessageBox::Show("pooled", "content", "ok", "no")->Close();
    ASSERT_EQ(MessageBox::showed().size(), 1u);
    ASSERT_EQ(MessageBox::hidden().size(), 1u);
    GlobalFunc::SetLogViewer(&viewer);
    GlobalFunc::JAVA_OBJECT() =
        android::JavaObject(std::make_shared<android::ObjectHandle>("android.app.Activity", 1));
    App::CheckCloseUI() = [](bool) {};
    ASSERT_TRUE(App::Init());
    {
      // The inner block ends the writer before a reader is taken; firstBuffer keeps what was
      // written.
      auto w = CSerialize::WriteStream();
      w->Write(int32_t{5});
      firstBuffer = w->GetBuffer();
    }
    // The length is 4 because one int32_t was written.
    keptLease.emplace(CSerialize::ReadStream(firstBuffer, 4));
  }
  // Held past their context, they still answer from what they were given.
  EXPECT_EQ((*keptLease)->ReadInt32(0), 5);
  // Let go after the first context has ended and before the second begins, so a stream handed back
  // late must not turn up in the second one's WriteStream.
  keptLease.reset();
  EXPECT_TRUE(keptQuery->QueryStreamingAssets("Main", "first.bundle"));

  test::ScopedContext second;
  start("second.bundle");
  EXPECT_FALSE(GameSdk::Instance());
  EXPECT_FALSE(GameSdkThinking::Instance());
  EXPECT_TRUE(MessageBox::showed().empty());
  EXPECT_TRUE(MessageBox::hidden().empty());
  EXPECT_EQ(GlobalFunc::GetLogViewer(), nullptr);
  // Opening the debug UI with no viewer set must do no harm, and must not reach the first
  // context's viewer, which still exists.
  GlobalFunc::OpenDebugUI(true);
  EXPECT_EQ(viewer.calls, 0);
  EXPECT_FALSE(GlobalFunc::JAVA_OBJECT());
  EXPECT_FALSE(App::CheckCloseUI());
  EXPECT_TRUE(App::Init()) << "the one-time start runs again in a new context";
  // The list on disk was rewritten, so a file list cached from the first context would give the
  // wrong answer here and on the next line.
  EXPECT_FALSE(StreamingAssetsHelper::FileExists("Main", "first.bundle"));
  EXPECT_TRUE(StreamingAssetsHelper::FileExists("Main", "second.bundle"));
  auto w = CSerialize::WriteStream();
  EXPECT_EQ(w->GetBufferSize(), 0);
  // The new writer must be empty and must not hand out the buffer filled in the first context.
  EXPECT_NE(w->GetBuffer(), firstBuffer);
  // Shows that message boxes work again from scratch. The count of 1 is this box alone; a box
  // carried over would make it 2.
  auto box = MessageBox::Show("again", "content", "ok", "no");
  ASSERT_NE(box->sceneObject(), nullptr);
  EXPECT_EQ(MessageBox::showed().size(), 1u);
}

}  // namespace
}  // namespace korvo
