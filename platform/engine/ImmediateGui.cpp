/*
 * Draws labels and buttons into ImGui's foreground draw list at rectangles the caller gives, with
 * its own click test instead of ImGui's widgets. BeginFrame opens an ImGui frame and clears the
 * item list, and EndFrame renders it; an item drawn outside a pass opens one. A click waits in
 * pendingClick until the next pass takes it over, and the first button containing it uses it up.
 * The state belongs to the current Context, and its ImGui context is created on first use.
 */
#include "platform/engine/ImmediateGui.h"

#include <imgui.h>

#include <cstdint>
#include <optional>

#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace engine {
namespace detail {

struct GuiState {
  ImGuiContext* context = nullptr;
  float width = 1280;
  float height = 720;
  bool inFrame = false;
  int64_t frame = -1;  // engine frame of the current pass
  std::vector<GuiItem> items;
  std::optional<Vector2> pendingClick;  // waiting for the next pass
  std::optional<Vector2> click;         // handled by the current pass
  bool hasDrawData = false;
  Subscription beginHook, endHook;

  ~GuiState() {
    if (context) ImGui::DestroyContext(context);
  }
};

Owned<GuiState> NewGuiState() {
  return MakeOwned(new GuiState);
}

}  // namespace detail

namespace {

using detail::GuiState;

GuiState& State() {
  return Context::Current().gui();
}

// ImGui keeps its current context in a global, so it is selected again on each call: another
// engine Context may have selected its own since.
ImGuiContext* GuiContext() {
  GuiState& s = State();
  if (!s.context) {
    s.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(s.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no settings file in the working folder
    io.LogFilename = nullptr;
    // No platform backend: the atlas is built here so frames can run headless.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ImGui::SetCurrentContext(s.context);
  return s.context;
}

ImU32 ToImColor(const Color& c) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

// Text wraps at the rectangle's width and is clipped to the rectangle. Centring uses the wrapped
// size: an extent of 40 in a width of 100 moves the text right by 30.
void DrawText(ImDrawList* list, const Rect& rect, std::string_view text, const GuiStyle& style,
              bool centred) {
  ImFont* font = ImGui::GetFont();
  const float size = style.fontSize > 0 ? static_cast<float>(style.fontSize) : ImGui::GetFontSize();
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  ImVec2 pos(rect.x, rect.y);
  if (centred) {
    const ImVec2 extent = font->CalcTextSizeA(size, rect.width, rect.width, begin, end);
    pos.x += (rect.width - extent.x) / 2;
    pos.y += (rect.height - extent.y) / 2;
  }
  list->PushClipRect(ImVec2(rect.x, rect.y), ImVec2(rect.xMax(), rect.yMax()), true);
  list->AddText(font, size, pos, ToImColor(style.textColor), begin, end, rect.width);
  list->PopClipRect();
}

}  // namespace

void ImmediateGui::Install() {
  GuiState& s = State();
  if (s.beginHook.active()) return;
  s.beginHook = Engine::AddHook(FramePhase::GuiBegin, "ImmediateGui.Begin", [] { BeginFrame(); });
  s.endHook = Engine::AddHook(FramePhase::GuiEnd, "ImmediateGui.End", [] { EndFrame(); });
}

namespace {

// Items drawn without a bracketing pass start one; a new engine frame ends the old one.
void EnsurePass(GuiState& s) {
  // A pass opened in frame 7 and left open is ended by the first item of frame 8, because
  // BeginFrame closes an open pass.
  if (!s.inFrame || s.frame != Time::frameCount()) ImmediateGui::BeginFrame();
}

}  // namespace

void ImmediateGui::BeginFrame() {
  GuiState& s = State();
  if (s.inFrame) EndFrame();
  GuiContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(s.width, s.height);
  // ImGui needs a positive time step.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  s.items.clear();
  // Taken over before any item is drawn, so a click made during this pass waits for the next one.
  s.click = s.pendingClick;
  s.pendingClick.reset();
  s.inFrame = true;
  s.frame = Time::frameCount();
}

void ImmediateGui::EndFrame() {
  GuiState& s = State();
  if (!s.inFrame) return;
  GuiContext();
  ImGui::Render();
  s.hasDrawData = true;
  // A click that hit no button ends with its pass.
  s.click.reset();
  s.inFrame = false;
}

void ImmediateGui::Label(const Rect& rect, std::string_view text, const GuiStyle& style) {
  GuiState& s = State();
  EnsurePass(s);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  if (style.background) {
    list->AddRectFilled(ImVec2(rect.x, rect.y), ImVec2(rect.xMax(), rect.yMax()),
                        IM_COL32(0, 0, 0, 160));
  }
  DrawText(list, rect, text, style, false);
  s.items.push_back({GuiItem::Kind::Label, rect, std::string(text), style});
}

bool ImmediateGui::Button(const Rect& rect, std::string_view text, const GuiStyle& style) {
  GuiState& s = State();
  EnsurePass(s);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(ImVec2(rect.x, rect.y), ImVec2(rect.xMax(), rect.yMax()),
                      IM_COL32(60, 60, 60, 220), 4.0f);
  DrawText(list, rect, text, style, true);
  s.items.push_back({GuiItem::Kind::Button, rect, std::string(text), style});
  if (s.click && rect.Contains(*s.click)) {
    s.click.reset();  // one click presses one button
    return true;
  }
  return false;
}

// The reference is to the live list, which later items extend and BeginFrame clears.
const std::vector<GuiItem>& ImmediateGui::Drawn() {
  return State().items;
}

// The data belongs to ImGui and holds only until its next NewFrame.
const ImDrawData* ImmediateGui::DrawData() {
  GuiState& s = State();
  if (!s.hasDrawData) return nullptr;
  GuiContext();
  return ImGui::GetDrawData();
}

void ImmediateGui::SetScreenSize(float width, float height) {
  State().width = width;
  State().height = height;
}

// Holds one point, so of several clicks before a pass only the last counts.
void ImmediateGui::Click(Vector2 point) {
  State().pendingClick = point;
}

}  // namespace engine
