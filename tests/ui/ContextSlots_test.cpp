// What one engine context leaves behind (pools, tables, localization, music, update lists, run
// flags) is gone in the next: each starts as a fresh process would.
#include <gtest/gtest.h>

#include <memory>

#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "core/Music.h"
#include "core/SpawnPoolManager.h"
#include "hud/update/UpdateManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"
#include "ui/Localization.h"
#include "ui/LocalizedText.h"

namespace korvo {
namespace {

class NoTables final : public MusicTables {
 public:
  bool IsLoaded() const override { return true; }
  json::Node GetTableData(std::string_view, int32_t) const override { return {}; }
};

TEST(ContextSlots, NothingOfTheFirstContextIsVisibleInTheSecond) {
  int ticks = 0;
  auto tick = [&ticks](float) { ++ticks; };
  {
    test::ScopedContext first;
    engine::Console::SetStderrEnabled(false);
    ASSERT_TRUE(SpawnPoolManager::Instance().AddSpawnPool("Effects", true));
    SpawnPoolManager::Instance().m_textures["UI/icon"] = nullptr;
    GlobalTable::Instance().LoadTables();  // no list in this context: logged, counts as loaded
    ASSERT_TRUE(GlobalTable::Instance().IsLoaded());
    Localization::AddText(engine::SceneObject::Create("text").AddComponent<LocalizedText>());
    Localization::_fonts()["_Font"] = nullptr;
    ASSERT_EQ(Localization::TextCount(), 1u);
    Music& music = engine::SceneObject::Create("music").AddComponent<Music>();
    Music::Tables() = std::make_shared<NoTables>();
    ASSERT_EQ(Music::Instance().Get(), &music);
    UpdateManager::AddUpdate(nullptr, 0, OnUpdate(tick));
    engine::Engine::Step(0.1f);
    ASSERT_EQ(ticks, 1);
    GlobalFunc::IS_FIGHT_STATE = true;
    GlobalFunc::GameSceneName = "arena";
  }
  test::ScopedContext second;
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
  engine::Engine::Step(0.1f);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(GlobalFunc::IS_FIGHT_STATE);
  EXPECT_EQ(GlobalFunc::GameSceneName, "map2d01");
}

}  // namespace
}  // namespace korvo
