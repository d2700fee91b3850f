// Statics of the game classes start from their first values in every engine context.
#include <gtest/gtest.h>

#include "core/BaseBehaviour.h"
#include "core/GlobalFunc.h"
#include "core/HttpScript.h"
#include "core/Singleton.h"
#include "core/UniPooling.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

class Counter : public Singleton<Counter> {
 public:
  int value = 0;

 private:
  // Lets engine::Context reach the private constructor, which other code cannot call.
  friend class engine::Context;
  Counter() = default;
};

TEST(ContextStatics, ComeBackToTheirFirstValuesWhenTheContextEnds) {
  {
    // The inner scope ends this context before the next one starts, so the two never overlap.
    test::ScopedContext context;
    // Every value set here differs from the one expected below, so a static that survived the
    // context would fail the test.
    GlobalFunc::AppVersion = "2.0.0";
    GlobalFunc::ResVersion = "17";
    GlobalFunc::IS_PAUSE_GAME = true;
    GlobalFunc::LAST_TIME_SCALE = 0.25f;
    GlobalFunc::SHOW_FIGHT_CHAR_HEAD = false;
    BaseBehaviour::GAME_INIT_FLAGE = true;
    HttpScript::m_bIsDebug = true;
    Counter::GetInstance().value = 5;
    UniPooling::Initalize();
    EXPECT_TRUE(UniPooling::_isInitialize());
  }
  test::ScopedContext next;
  EXPECT_EQ(GlobalFunc::AppVersion, "0.0.0");
  EXPECT_EQ(GlobalFunc::ResVersion, "-1");
  EXPECT_FALSE(GlobalFunc::IS_PAUSE_GAME);
  EXPECT_EQ(GlobalFunc::LAST_TIME_SCALE, -1.0f);
  EXPECT_TRUE(GlobalFunc::SHOW_FIGHT_CHAR_HEAD);
  EXPECT_FALSE(BaseBehaviour::GAME_INIT_FLAGE);
  EXPECT_FALSE(HttpScript::m_bIsDebug);
  // The 5 was stored in the first context's instance; reading 0 shows that this context has a
  // fresh one.
  EXPECT_EQ(Counter::GetInstance().value, 0);
  // The pools went with the old world: initialising again is allowed.
  EXPECT_FALSE(UniPooling::_isInitialize());
  EXPECT_FALSE(UniPooling::_driver());
  // Must work a second time: a leftover initialised state would make the new context look ready
  // without a driver.
  UniPooling::Initalize();
  EXPECT_TRUE(UniPooling::_isInitialize());
}

}  // namespace
}  // namespace korvo
