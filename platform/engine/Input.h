#pragma once
// Pointer and axis input of the current frame: touches, mouse buttons and named axes.
//
// The platform (or a test) injects input at any time; it takes effect at the next frame's
// input step (step 3 of Engine::Step), so every component sees one consistent state for the
// whole frame. Between frames:
//   touches  stay down as injected; a touch that began is stationary from the next frame on
//            unless injected again, and an ended or cancelled one is gone after one frame;
//   buttons  stay as injected; GetMouseButtonDown/Up are true in the frame the state changed;
//   axes     last one frame (the wheel's "Mouse ScrollWheel" is a per-frame delta).
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // screen pixels, origin bottom-left
  Vector2 deltaPosition;  // movement since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  static constexpr const char* kScrollWheelAxis = "Mouse ScrollWheel";

  static int touchCount();
  // Touch `index` (0-based) of this frame; a default touch when out of range.
  static Touch GetTouch(int index);

  static bool GetMouseButton(int button);      // held (0 primary, 1 secondary, 2 middle)
  static bool GetMouseButtonDown(int button);  // went down this frame
  static bool GetMouseButtonUp(int button);    // went up this frame
  static Vector2 mousePosition();
  // Presses applied so far in this context: the primary button going down and every touch that
  // began. A component that must react to any press (a popup that closes) compares it between
  // frames.
  static uint64_t pressCount();

  // Value of a named axis this frame; 0 for an unknown one.
  static float GetAxis(const std::string& name);

  // Injection (the platform's event pump, tests): applied at the next frame's input step.
  static void SetTouches(std::vector<Touch> touches);
  static void SetMouseButton(int button, bool down);
  static void SetMousePosition(Vector2 position);
  static void SetAxis(const std::string& name, float value);
  // Applies injected input now, as the frame's input step does (for code driven without frames).
  static void ApplyPending();
};

}  // namespace engine
