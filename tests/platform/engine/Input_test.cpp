// Injected input reaches components at the next frame and keeps one state for the frame.
#include "platform/engine/Input.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Input;
using engine::Touch;
using engine::TouchPhase;

class InputTest : public korvo::test::EngineTest {};

// Without new input a touch goes from Began to Stationary and stays. An Ended touch is visible for
// one frame and then dropped.
TEST_F(InputTest, TouchesArriveAtTheNextFrameAndSettle) {
  Input::SetTouches({{0, {10, 20}, {}, TouchPhase::Began}, {1, {30, 40}, {}, TouchPhase::Began}});
  EXPECT_EQ(Input::touchCount(), 0);  // not before the frame's input step
  engine::Engine::Step(0.016f);
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(1).position.x, 30);
  EXPECT_EQ(Input::GetTouch(5).fingerId, 0);  // out of range: a default touch
  engine::Engine::Step(0.016f);
  EXPECT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  // The injected list replaces the former one as a whole: finger 1 is left out, so the count falls
  // to 1.
  Input::SetTouches({{0, {10, 20}, {}, TouchPhase::Ended}});
  engine::Engine::Step(0.016f);
  EXPECT_EQ(Input::touchCount(), 1);
  engine::Engine::Step(0.016f);
  EXPECT_EQ(Input::touchCount(), 0);
}

// The held state lasts until a release is injected, while the down edge and the axis value are
// gone after one frame.
TEST_F(InputTest, ButtonEdgesAndAxesLastOneFrame) {
  Input::SetMouseButton(0, true);
  Input::SetAxis(Input::kScrollWheelAxis, 0.5f);
  engine::Engine::Step(0.016f);
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  // Reads by literal name what was set through the constant, which ties the two together.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.5f);
  engine::Engine::Step(0.016f);
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.0f);
  Input::SetMouseButton(0, false);
  engine::Engine::Step(0.016f);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // An unused button index reads as not pressed and an unknown axis as zero, without an error.
  EXPECT_FALSE(Input::GetMouseButton(7));
  EXPECT_FLOAT_EQ(Input::GetAxis("unknown"), 0.0f);
}

}  // namespace
