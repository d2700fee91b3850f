/*
 * Checks how App starts up and how long its services live. Callbacks given to checkInit before the
 * start wait and run inside Init, in order, when the tables are already loaded; later ones run at
 * once. Init succeeds once per context, and RestartContext brings back the unstarted state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/App.h"
#include "core/EventManager.h"
#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "platform/engine/Application.h"
#include "tests/core/TableFixture.h"

namespace korvo {
namespace {

class AppInit : public test::TableFixture {
 protected:
  // AllJson.txt names the table files to load. Global.json sets fHPShowTime to 4, which the first
  // callback reads back as UNIT_HP_SHOW_TIME.
  void SetUp() override {
    TableFixture::SetUp();
    WriteText("AllJson.txt", R"(["Global.json"])");
    WriteText("Json/Global.json", R"({"fHPShowTime":{"value":"4"}})");
    OpenPackage();
  }
};

TEST_F(AppInit, StartsOnceCallbacksSeeTheStartedFacade) {
  std::vector<std::string> seen;
  App::checkInit([&] {
    // Everything is up, and a nested start is refused.
    seen.push_back("first hp=" + std::to_string(static_cast<int>(GlobalFunc::UNIT_HP_SHOW_TIME)));
    seen.push_back(App::Init() ? "re-entered" : "nested Init refused");
  });
  App::checkInit([&] { seen.push_back("second"); });
  EXPECT_TRUE(App::Init());
  EXPECT_EQ(seen, (std::vector<std::string>{"first hp=4", "nested Init refused", "second"}));
  EXPECT_EQ(engine::Application::sleepTimeout(), engine::SleepTimeout::NeverSleep);
  EXPECT_TRUE(App::GlobalTable().IsLoaded());

  // The refused second Init must not load the tables again, so the log line still appears once.
  EXPECT_FALSE(App::Init());
  EXPECT_EQ(CountLines(engine::LogLevel::Info, "load json text all:AllJson"), 1);
  App::checkInit([&] { seen.push_back("after"); });
  EXPECT_EQ(seen.back(), "after");
}

TEST_F(AppInit, ServicesAreOnePerContext) {
  EXPECT_EQ(&App::EventManager(), &EventManager::Instance());
  EXPECT_EQ(&App::GlobalTable(), &GlobalTable::Instance());
  EXPECT_TRUE(App::Init());
  App::CurCheckCloseUI = true;
  RestartContext();
  // A new context is a fresh process for the facade.
  EXPECT_FALSE(App::CurCheckCloseUI);
  EXPECT_FALSE(App::GlobalTable().IsLoaded());
}

}  // namespace
}  // namespace korvo
