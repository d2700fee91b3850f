#pragma once
// The frame loop. One Step(dt) is one frame:
//   1 advance time                        6 timers and posts (due-time order)
//   2 OnFirstEnable of new components     7 FrameServices::UpdateAll (network, assets)
//   3 Input hooks (queued input, UI)      8 OnLateFrame
//   4 OnFrame (creation order)            9 Render hooks, then GuiBegin hooks, OnGui, GuiEnd hooks
//   5 resume due routines                10 end-of-frame routines, deferred destroys
// The world it runs is the current engine::Context's; a new context is a clean world.

#include <functional>
#include <string>

#include "platform/engine/Event.h"

namespace engine {

enum class FramePhase { Input, Render, GuiBegin, GuiEnd };

class Engine {
 public:
  static void Step(float dt);
  // Drives frames from the real clock until RequestQuit or Application::Quit, at `targetFps`
  // (<= 0: unthrottled; without an argument the source set here decides, by default
  // Application::targetFrameRate()).
  static void Run();
  static void Run(int targetFps);
  static void SetTargetFrameRateSource(std::function<int()> source);
  static int TargetFrameRate();

  // The loop ends after the current frame; OnApplicationQuit runs once for every component.
  // Application::Quit has the same effect.
  static void RequestQuit();
  static bool quitRequested();

  // Hooks the platform layers add to the frame (input delivery, UI rebuild and rendering,
  // immediate-mode GUI). Run in the order added while the subscription lives.
  [[nodiscard]] static Subscription AddHook(FramePhase phase, std::string name,
                                            std::function<void()> hook);

  static bool inFrame();   // inside Step
  static int frameStep();  // 1..10 inside Step, 0 outside
};

}  // namespace engine
