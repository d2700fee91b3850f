/*
 * Buffers input in two halves of one per-context state. Setters write only the pending half,
 * getters read only the frame's view, and Apply carries the first over to the second. Apply runs
 * from the frame loop's Input hook or through ApplyPending, so values set mid-frame stay invisible
 * until the next of these.
 */
#include "platform/engine/Input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"

namespace engine {
namespace detail {

struct InputState {
  static constexpr int kButtons = 3;

  // The frame's view.
  std::vector<Touch> touches;
  std::array<bool, kButtons> buttons{};
  std::array<bool, kButtons> previousButtons{};
  Vector2 mouse;
  std::vector<std::pair<std::string, float>> axes;
  uint64_t presses = 0;

  // Injected since the last input step.
  std::optional<std::vector<Touch>> pendingTouches;
  std::array<bool, kButtons> pendingButtons{};
  Vector2 pendingMouse;
  std::vector<std::pair<std::string, float>> pendingAxes;

  Subscription hook;

  void Apply() {
    // Must precede the overwrite, since Down and Up compare the two arrays. A press gives previous
    // false, current true; the next step gives true, true, so Down lasts one step.
    previousButtons = buttons;
    buttons = pendingButtons;
    if (buttons[0] && !previousButtons[0]) ++presses;
    mouse = pendingMouse;
    axes = std::move(pendingAxes);
    // A moved-from vector has unspecified contents; clearing it keeps old axis values from
    // returning.
    pendingAxes.clear();
    if (pendingTouches) {
      touches = std::move(*pendingTouches);
      pendingTouches.reset();
      // Adds to the button's count: button 0 going down with two Began touches raises presses by
      // 3.
      presses +=
          static_cast<uint64_t>(std::count_if(touches.begin(), touches.end(), [](const Touch& t) {
            return t.phase == TouchPhase::Began;
          }));
    } else {
      // A touch held without news: began or moved becomes stationary, ended goes away.
      std::erase_if(touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
      });
      for (Touch& t : touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
      }
    }
  }
};

Owned<InputState> NewInputState() {
  auto* s = new InputState;
  // The raw capture is sound because the state owns the subscription, which ends with it.
  s->hook = Engine::AddHook(FramePhase::Input, "input", [s] { s->Apply(); });
  return MakeOwned(s);
}

}  // namespace detail

namespace {

detail::InputState& I() {
  return Context::Current().input();
}

bool ValidButton(int button) {
  return button >= 0 && button < detail::InputState::kButtons;
}

}  // namespace

int Input::touchCount() {
  return static_cast<int>(I().touches.size());
}

Touch Input::GetTouch(int index) {
  const auto& t = I().touches;
  if (index < 0 || index >= static_cast<int>(t.size())) return {};
  return t[static_cast<size_t>(index)];
}

bool Input::GetMouseButton(int button) {
  return ValidButton(button) && I().buttons[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonDown(int button) {
  if (!ValidButton(button)) return false;
  const auto b = static_cast<size_t>(button);
  return I().buttons[b] && !I().previousButtons[b];
}

bool Input::GetMouseButtonUp(int button) {
  if (!ValidButton(button)) return false;
  const auto b = static_cast<size_t>(button);
  return !I().buttons[b] && I().previousButtons[b];
}

Vector2 Input::mousePosition() {
  return I().mouse;
}

uint64_t Input::pressCount() {
  return I().presses;
}

float Input::GetAxis(const std::string& name) {
  for (const auto& [n, v] : I().axes)
    if (n == name) return v;
  return 0.0f;
}

void Input::SetTouches(std::vector<Touch> touches) {
  I().pendingTouches = std::move(touches);
}

void Input::SetMouseButton(int button, bool down) {
  if (ValidButton(button)) I().pendingButtons[static_cast<size_t>(button)] = down;
}

void Input::SetMousePosition(Vector2 position) {
  I().pendingMouse = position;
}

void Input::SetAxis(const std::string& name, float value) {
  // The last value wins: 0.1 then 0.3 before a step reads 0.3, not 0.4.
  for (auto& [n, v] : I().pendingAxes)
    if (n == name) {
      v = value;
      return;
    }
  I().pendingAxes.emplace_back(name, value);
}

void Input::ApplyPending() {
  // Each call is a full step, so a second one ends a Down or Up edge and drops axes not set again.
  I().Apply();
}

}  // namespace engine
