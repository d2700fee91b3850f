/*
 * Checks a result type that holds either a value or an error text, through two small producers:
 * one yields a move-only pointer, the other has no value to carry. The cases cover reading the
 * matching side, telling sides of equal type apart, and reading the wrong side.
 */
#include "platform/engine/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

engine::Result<std::unique_ptr<int>> Make(bool good) {
  if (!good) return engine::Fail("no int today");
  return std::make_unique<int>(7);
}

engine::Result<void> Check(int v) {
  if (v < 0) return engine::Fail("negative: " + std::to_string(v));
  return {};
}

TEST(Result, CarriesAValueOrAnErrorText) {
  auto good = Make(true);
  ASSERT_TRUE(good.ok());
  EXPECT_TRUE(static_cast<bool>(good));
  // The rvalue call lets the pointer be moved out; a unique_ptr could not be copied out of the
  // result.
  std::unique_ptr<int> taken = std::move(good).value();
  EXPECT_EQ(*taken, 7);

  auto bad = Make(false);
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(static_cast<bool>(bad));
  EXPECT_EQ(bad.error(), "no int today");

  EXPECT_TRUE(Check(1).ok());
  EXPECT_EQ(Check(-2).error(), "negative: -2");
}

// A string value and a string error share a representation; each must stay on its own side.
TEST(Result, StringValueIsNotMistakenForAnError) {
  engine::Result<std::string> value = std::string("payload");
  engine::Result<std::string> failure = engine::Fail("payload");
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "payload");
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.error(), "payload");
  // An empty error text is still a failure.
  engine::Result<std::string> silent = engine::Fail("");
  EXPECT_FALSE(silent.ok());
}

// Zero is the boundary in Check: 0 < 0 is false, so Check(0) succeeds and has no error to read.
TEST(Result, ReadingTheWrongSideIsAProgrammerError) {
  auto bad = Make(false);
  EXPECT_THROW((void)bad.value(), std::logic_error);
  EXPECT_THROW((void)Make(true).error(), std::logic_error);
  EXPECT_THROW((void)Check(0).error(), std::logic_error);
}

}  // namespace
