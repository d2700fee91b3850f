#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/FrameServices.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timers.h"

namespace engine {
namespace {

struct Hook {
  int id;
  FramePhase phase;
  std::string name;
  std::function<void()> fn;
};

struct EngineState {
  std::vector<Hook> hooks;
  int nextHookId = 1;
  bool quit = false;
  bool quitNotified = false;
  int step = 0;
  std::function<int()> frameRateSource;
};

EngineState& E() {
  static EngineState e;
  return e;
}

void RunHooks(FramePhase phase) {
  std::vector<Hook> hooks;
  for (auto& h : E().hooks)
    if (h.phase == phase) hooks.push_back(h);
  for (auto& h : hooks) {
    try {
      h.fn();
    } catch (const std::exception& ex) {
      Console::Exception(std::string(ex.what()) + " (in frame hook \"" + h.name + "\")");
    } catch (...) {
      Console::Exception("unknown exception (in frame hook \"" + h.name + "\")");
    }
  }
}

}  // namespace

void Engine::Step(float dt) {
  using detail::Lifecycle;
  auto& e = E();
  if (e.step != 0) {
    Console::Error("Engine::Step called from inside a frame; ignored");
    return;
  }
  e.step = 1;
  Time::Advance(dt);
  e.step = 2;
  Lifecycle::RunFirstEnables();
  e.step = 3;
  RunHooks(FramePhase::Input);
  e.step = 4;
  Lifecycle::RunFrame();
  e.step = 5;
  RoutineScheduler::ResumeDue();
  e.step = 6;
  Timers::RunDue();
  e.step = 7;
  FrameServices::UpdateAll();
  e.step = 8;
  Lifecycle::RunLateFrame();
  e.step = 9;
  RunHooks(FramePhase::Render);
  RunHooks(FramePhase::GuiBegin);
  Lifecycle::RunGui();
  RunHooks(FramePhase::GuiEnd);
  e.step = 10;
  RoutineScheduler::ResumeEndOfFrame();
  Lifecycle::ReapDestroyed();
  SceneManager::CollectUnloaded();
  e.step = 0;
  if (quitRequested() && !e.quitNotified) {
    e.quitNotified = true;
    Lifecycle::NotifyQuit();
  }
}

void Engine::Run() {
  Run(TargetFrameRate());
}

void Engine::Run(int targetFps) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  while (!quitRequested()) {
    auto frameStart = Clock::now();
    float dt = std::chrono::duration<float>(frameStart - last).count();
    last = frameStart;
    Step(dt);
    if (targetFps > 0) {
      auto next = frameStart + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(1.0 / targetFps));
      std::this_thread::sleep_until(next);
    }
  }
}

void Engine::SetTargetFrameRateSource(std::function<int()> source) {
  E().frameRateSource = std::move(source);
}

int Engine::TargetFrameRate() {
  auto& src = E().frameRateSource;
  return src ? src() : Application::targetFrameRate();
}

void Engine::RequestQuit() {
  E().quit = true;
}
bool Engine::quitRequested() {
  return E().quit;
}

int Engine::AddHook(FramePhase phase, std::string name, std::function<void()> hook) {
  auto& e = E();
  int id = e.nextHookId++;
  e.hooks.push_back({id, phase, std::move(name), std::move(hook)});
  return id;
}

void Engine::RemoveHook(int id) {
  std::erase_if(E().hooks, [id](const Hook& h) { return h.id == id; });
}

bool Engine::inFrame() {
  return E().step != 0;
}
int Engine::frameStep() {
  return E().step;
}

void Engine::Reset() {
  auto& e = E();
  e.step = 0;
  SceneManager::Reset();
  RoutineScheduler::Reset();
  Timers::Reset();
  detail::Lifecycle::ResetQueues();
  e.hooks.clear();
  e.quit = false;
  e.quitNotified = false;
  e.frameRateSource = nullptr;
  Time::Reset();
}

}  // namespace engine
