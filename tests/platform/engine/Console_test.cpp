/*
 * Checks the console's capture of log lines and the services run on each update. Both fixture
 * names stand for the same engine fixture and differ only to give the tests separate suite names.
 */
#include "platform/engine/Console.h"

#include <gtest/gtest.h>

#include "platform/engine/FrameServices.h"
#include "tests/support/EngineFixture.h"

namespace {

using Console = korvo::test::EngineTest;
using FrameServices = korvo::test::EngineTest;

TEST_F(Console, CaptureSeesLevelsAndExactText) {
  engine::ConsoleCapture capture;
  engine::Console::Log("a");
  engine::Console::Error("b c");
  EXPECT_TRUE(capture.Has(engine::LogLevel::Info, "a"));
  EXPECT_TRUE(capture.Has(engine::LogLevel::Error, "b c"));
  EXPECT_FALSE(capture.Has(engine::LogLevel::Info, "b c"));
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"a", "b c"}));
}

TEST_F(FrameServices, RunInOrderAndSurviveRemovalDuringUpdate) {
  std::vector<int> order;
  // Declared before the first subscription because that one's callback captures it by reference;
  // it is filled in only afterwards.
  engine::Subscription second;
  engine::Subscription first = engine::FrameServices::Add("first", [&] {
    order.push_back(1);
    second.Unsubscribe();
  });
  second = engine::FrameServices::Add("second", [&] { order.push_back(2); });
  engine::FrameServices::UpdateAll();
  engine::FrameServices::UpdateAll();
  first.Unsubscribe();
  // With both services gone this update adds nothing, leaving one entry from each of the two
  // before it.
  engine::FrameServices::UpdateAll();
  // A service removed by another during an update does not run later in that update.
  EXPECT_EQ(order, (std::vector<int>{1, 1}));
}

}  // namespace
