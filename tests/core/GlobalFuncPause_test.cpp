/*
 * Checks how GlobalFunc pauses and resumes time and what its init picks up from the global table,
 * the saved display options and the platform. Pausing stores the current scale, sets it to 0 and
 * restores it on resume, with the second argument choosing between the engine's scale and
 * LAST_TIME_SCALE. The init tests write table files, open the package and load the table before
 * calling init, since init reads from it.
 */
#include <gtest/gtest.h>

#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "tests/core/TableFixture.h"
#include "tests/support/RecordingBridge.h"

namespace korvo {
namespace {

class GlobalFuncPause : public test::TableFixture {};

TEST_F(GlobalFuncPause, PausesTheEngineScaleOrTheHeldOne) {
  engine::Time::SetTimeScale(1);
  GlobalFunc::PauseGame(true, false);
  EXPECT_TRUE(GlobalFunc::IS_PAUSE_GAME);
  EXPECT_EQ(engine::Time::timeScale(), 0);
  GlobalFunc::PauseGame(true, false);  // ignored: the resume still restores 1
  GlobalFunc::PauseGame(false, false);
  EXPECT_FALSE(GlobalFunc::IS_PAUSE_GAME);
  EXPECT_EQ(engine::Time::timeScale(), 1);
  // Pause was called twice but logged once, so the repeated call returned before doing anything.
  EXPECT_EQ(CountLines(engine::LogLevel::Info, "PauseGame:True"), 1);
  EXPECT_EQ(CountLines(engine::LogLevel::Info, "PauseGame:False"), 1);

  // A held scale is paused instead of the engine's.
  GlobalFunc::LAST_TIME_SCALE = 2;
  // The held scale goes 2, 0, 2 while the engine's stays at 1.
  GlobalFunc::PauseGame(true, true);
  EXPECT_EQ(GlobalFunc::LAST_TIME_SCALE, 0);
  EXPECT_EQ(engine::Time::timeScale(), 1);
  GlobalFunc::PauseGame(false, true);
  EXPECT_EQ(GlobalFunc::LAST_TIME_SCALE, 2);
}

TEST_F(GlobalFuncPause, ResumeWithoutPauseDoesNothing) {
  // A value other than 1, so that a resume which wrongly restored a default would show.
  engine::Time::SetTimeScale(1.5f);
  GlobalFunc::PauseGame(false, false);
  EXPECT_EQ(engine::Time::timeScale(), 1.5f);
  EXPECT_EQ(CountLevel(engine::LogLevel::Info), 0);
}

TEST_F(GlobalFuncPause, InitReadsTheHealthDisplayTimeWhenThereIsOne) {
  WriteText("AllJson.txt", R"(["Global.json"])");
  WriteText("Json/Global.json", R"({"fHPShowTime":{"value":"2.5"}})");
  OpenPackage();
  GlobalTable::Instance().initGameTable();
  GlobalFunc::init();
  EXPECT_EQ(GlobalFunc::UNIT_HP_SHOW_TIME, 2.5f);
}

TEST_F(GlobalFuncPause, InitKeepsTheDefaultWithoutTheRow) {
  WriteText("AllJson.txt", R"(["Global.json"])");
  // The table loads but lacks the row, so the default is kept because of the missing key and not a
  // missing table.
  WriteText("Json/Global.json", R"({"other":{"value":"9"}})");
  OpenPackage();
  GlobalTable::Instance().initGameTable();
  // Set to the opposite of its default first, so true afterwards can only come from init.
  GlobalFunc::SHOW_DAMGE_SKIP_WORD = false;
  GlobalFunc::init();
  EXPECT_EQ(GlobalFunc::UNIT_HP_SHOW_TIME, 1.0f);
  EXPECT_TRUE(GlobalFunc::SHOW_DAMGE_SKIP_WORD);  // display options read back (defaults)
}

TEST_F(GlobalFuncPause, InitTakesTheActivityOnAndroidOnly) {
  OpenPackage();
  GlobalTable::Instance().initGameTable();
  auto bridge = std::make_shared<android::RecordingBridge>();
  android::JavaObject activity = bridge->MakeObject("com.korvo.MainActivity");
  bridge->SetActivity(activity);
  android::Bridge::SetCurrent(bridge);  // the bridge is process-wide: put back below
  // The bridge already offers an activity here, so the empty result is due to the platform alone.
  engine::Application::SetPlatform(engine::Platform::LinuxPlayer);
  GlobalFunc::init();
  EXPECT_FALSE(GlobalFunc::JAVA_OBJECT());
  engine::Application::SetPlatform(engine::Platform::Android);
  GlobalFunc::init();
  EXPECT_EQ(GlobalFunc::JAVA_OBJECT(), activity);
  android::Bridge::SetCurrent(nullptr);
}

}  // namespace
}  // namespace korvo
