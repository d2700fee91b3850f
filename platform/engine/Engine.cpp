/*
 * Runs frames: Step takes one frame through ten numbered stages, and Run repeats Step on a steady
 * clock until a quit is requested. The state belongs to the current Context, so these functions
 * act on whichever context is current. The stage number doubles as the guard against nested
 * frames. A quit request only sets a flag, which is read at the end of a frame and before the
 * next.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Event.h"
#include "platform/engine/FrameServices.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/Timers.h"

namespace engine {
namespace detail {

struct EngineState {
  Event<> hooks[4];  // by FramePhase
  bool quit = false;
  bool quitNotified = false;
  int step = 0;
  std::function<int()> frameRateSource;
};

Owned<EngineState> NewEngineState() {
  return MakeOwned(new EngineState);
}

}  // namespace detail

namespace {

detail::EngineState& E() {
  return Context::Current().engine();
}

void RunHooks(FramePhase phase) {
  E().hooks[static_cast<int>(phase)].Invoke();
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
  // Checked after the last stage, so a quit asked for in mid-frame lets that frame finish;
  // quitNotified keeps a further Step from notifying again.
  if (quitRequested() && !e.quitNotified) {
    e.quitNotified = true;
    Lifecycle::NotifyQuit();
  }
}

void Engine::Run() {
  // The rate is read once here, so a source whose answer changes later does not affect the running
  // loop.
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
      // The deadline counts from the frame's start: at 50 fps a frame that took 12 ms sleeps 8 ms,
      // and one that took 30 ms finds its deadline past and goes straight on.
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

Subscription Engine::AddHook(FramePhase phase, std::string name, std::function<void()> hook) {
  if (!hook) return {};
  return E().hooks[static_cast<int>(phase)].Subscribe(
      [name = std::move(name), hook = std::move(hook)] {
        // Event does not catch, so an exception leaving a hook would skip the hooks after it and
        // leave step non-zero, which makes later Step calls refuse to run.
        try {
          hook();
        } catch (const std::exception& ex) {
          Console::Exception(std::string(ex.what()) + " (in frame hook \"" + name + "\")");
        } catch (...) {
          Console::Exception("unknown exception (in frame hook \"" + name + "\")");
        }
      });
}

bool Engine::inFrame() {
  return E().step != 0;
}
int Engine::frameStep() {
  return E().step;
}

}  // namespace engine
