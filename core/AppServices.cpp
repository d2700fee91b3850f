#include "core/App.h"
#include "core/EventManager.h"
#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "core/RandomUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Context.h"

namespace korvo {
namespace {

// The facade's state in one run: Init gates the one-time start on it.
struct AppRunState {
  bool isInit = false;
  bool initInProgress = false;
  std::function<void(bool)> checkCloseUI;
};

AppRunState& RunState() {
  return engine::Context::Current().Slot<AppRunState>();
}

}  // namespace

std::function<void(bool)>& App::CheckCloseUI() {
  return RunState().checkCloseUI;
}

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
  AppRunState& run = RunState();
  if (run.isInit || run.initInProgress) return false;
  run.initInProgress = true;
  struct Guard {
    AppRunState& run;
    ~Guard() { run.initInProgress = false; }
  } guard{run};
  GlobalTable().LoadTables();
  RandomUtils().initRandomSeed();
  GlobalFunc::init();
  run.isInit = true;
  engine::Application::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
  run.initInProgress = false;
  GlobalTable().RunWaitingCallbacks();
  return true;
}

void App::checkInit(std::function<void()> callback) {
  // Calling an empty std::function throws, so it is dropped before it can be queued.
  if (!callback) return;
  GlobalTable().checkInit([callback = std::move(callback)] { callback(); });
}

void App::ResetStatics() {
  CurCheckCloseUI = false;
  DLLBytesFolder = kDefaultDLLBytesFolder;
}

}  // namespace korvo
