#include "platform/engine/Console.h"

#include <gtest/gtest.h>

#include "platform/engine/FrameServices.h"

namespace {

TEST(Console, CaptureSeesLevelsAndExactText) {
  engine::ConsoleCapture capture;
  engine::Console::Log("a");
  engine::Console::Error("b c");
  EXPECT_TRUE(capture.Has(engine::LogLevel::Info, "a"));
  EXPECT_TRUE(capture.Has(engine::LogLevel::Error, "b c"));
  EXPECT_FALSE(capture.Has(engine::LogLevel::Info, "b c"));
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"a", "b c"}));
}

TEST(FrameServices, RunInOrderAndSurviveRemovalDuringUpdate) {
  std::vector<int> order;
  int second = 0;
  int first = engine::FrameServices::Add("first", [&] {
    order.push_back(1);
    engine::FrameServices::Remove(second);
  });
  second = engine::FrameServices::Add("second", [&] { order.push_back(2); });
  engine::FrameServices::UpdateAll();
  engine::FrameServices::UpdateAll();
  engine::FrameServices::Remove(first);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
}

}  // namespace
