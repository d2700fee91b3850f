/*
 * Turns the engine's calls on a component into lines of text that tests can compare. A Recorder
 * writes its tag and the hook's name to one log shared by the whole test program, and the fixture
 * empties that log before each test.
 */
#pragma once
// Shared by the engine's tests: a clean world per test and a component that records its hooks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace enginetest {

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

class EngineTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override { Log().clear(); }
};

class Recorder : public engine::Component {
 public:
  // Distinct tags tell recorders apart in the log; with the default one, creation is written as
  // r.create.
  explicit Recorder(std::string tag = "r") : tag_(std::move(tag)) {}
  std::string tag_;

 protected:
  void Put(const char* hook) { Log().push_back(tag_ + "." + hook); }
  void OnCreate() override { Put("create"); }
  void OnEnable() override { Put("enable"); }
  void OnDisable() override { Put("disable"); }
  void OnFirstEnable() override { Put("first"); }
  void OnFrame() override { Put("frame"); }
  void OnLateFrame() override { Put("late"); }
  void OnDestroyed() override { Put("destroyed"); }
  void OnApplicationQuit() override { Put("quit"); }
};

using Lines = std::vector<std::string>;

}  // namespace enginetest
