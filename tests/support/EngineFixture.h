#pragma once
// Engine contexts for tests. EngineTest gives every case a fresh engine::Context (created before
// the fixture's own members and SetUp, so they may use the engine); ScopedContext is the same
// for a context inside one case.

#include <gtest/gtest.h>

#include <optional>

#include "platform/engine/Context.h"

namespace korvo::test {

using ScopedContext = engine::Context;

class EngineTest : public ::testing::Test {
 protected:
  engine::Context& context() { return *context_; }

  // Ends the case's context now: for fixtures whose members the world's hooks still use, so
  // the world goes before them. Later engine calls of the case would find no context.
  void EndContext() { context_.reset(); }
  // A fresh context in place of the current one (a restart of the program within one case).
  void RestartContext() {
    context_.reset();
    context_.emplace();
  }
  // A fresh context if EndContext ended the last one (fixtures whose SetUp runs again after
  // their TearDown within one case).
  void StartContextIfEnded() {
    if (!context_) context_.emplace();
  }

 private:
  std::optional<engine::Context> context_{std::in_place};
};

}  // namespace korvo::test
