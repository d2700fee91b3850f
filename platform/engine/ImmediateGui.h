#pragma once
// Immediate-mode GUI for debug overlays: labels and buttons placed by screen rectangles (origin top
// left, y down, in pixels). Components call it from their OnGui hook; Install() makes the frame
// loop bracket its GUI step with BeginFrame/EndFrame (without it, a pass starts with the first
// item of a frame). Every item drawn is recorded, so tests (and the renderer, later) can read what
// a pass produced.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

struct ImDrawData;

namespace engine {

struct GuiStyle {
  Color textColor = Color::white();
  int fontSize = 0;         // 0: the GUI's default size
  bool background = false;  // a filled box behind the text
};

struct GuiItem {
  enum class Kind { Label, Button };
  Kind kind = Kind::Label;
  Rect rect;
  std::string text;
  GuiStyle style;
};

class ImmediateGui {
 public:
  // Adds the GUI pass to the frame loop's GUI step (once per context; again does nothing).
  static void Install();

  // Starts a pass; items drawn outside a pass start one implicitly.
  static void BeginFrame();
  // Ends the pass: its items stay readable through Drawn() until the next pass begins.
  static void EndFrame();

  static void Label(const Rect& rect, std::string_view text, const GuiStyle& style = {});
  // True in the pass that handles a click inside `rect`.
  static bool Button(const Rect& rect, std::string_view text, const GuiStyle& style = {});

  // Items of the current pass, or of the last finished one.
  static const std::vector<GuiItem>& Drawn();
  // Geometry of the last finished pass (null before the first).
  static const ImDrawData* DrawData();

  static void SetScreenSize(float width, float height);
  // A click at a GUI point, handled by the next pass.
  static void Click(Vector2 point);
};

}  // namespace engine
