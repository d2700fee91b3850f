/*
 * Gives access to the service singletons and runs their one-time start-up. Init prepares the
 * tables, the random seed and GlobalFunc, then runs the callbacks that were waiting on the tables.
 */
#include "core/App.h"
#include "core/EventManager.h"
#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "core/RandomUtils.h"
#include "platform/engine/Application.h"

namespace korvo {

korvo::EventManager& App::EventManager() {
  return EventManager::Instance();
}

korvo::GlobalTable& App::GlobalTable() {
  return GlobalTable::Instance();
}

korvo::RandomUtils& App::RandomUtils() {
  return RandomUtils::Instance();
}

bool App::Init() {
  // Also turns away a nested call made while one of the steps below is still running.
  if (s_bIsInit || s_initInProgress) return false;
  s_initInProgress = true;
  // Clears the in-progress flag if a step throws; s_bIsInit is then still false, so a later Init
  // can try again.
  struct Guard {
    ~Guard() { s_initInProgress = false; }
  } guard;
  GlobalTable().LoadTables();
  RandomUtils().initRandomSeed();
  GlobalFunc::init();
  s_bIsInit = true;
  engine::Application::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
  // Cleared ahead of the callbacks, so they run with start-up marked as finished.
  s_initInProgress = false;
  GlobalTable().RunWaitingCallbacks();
  return true;
}

void App::checkInit(std::function<void()> callback) {
  // Calling an empty std::function throws, so it is dropped before it can be queued.
  if (!callback) return;
  GlobalTable().checkInit([callback = std::move(callback)] { callback(); });
}

void App::ResetStatics() {
  s_bIsInit = false;
  s_initInProgress = false;
  CheckCloseUI = nullptr;
  CurCheckCloseUI = false;
}

}  // namespace korvo
