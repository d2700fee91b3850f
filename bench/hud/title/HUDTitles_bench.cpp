// Overhead titles, N characters each with a title (an outlined CJK name, an outlined
// designation, a health bar and an icon), all moving every frame, drawn by the title renderer:
// CPU time of one HUD frame (move the characters, the frame update: titles follow, sort, batch
// meshes refilled, command buffer) side by side with Dear ImGui building the same texts as
// outlined glyph quads with ImDrawList::AddText (8 offset copies and the fill) plus the bar
// rectangles and the icon, for the same moving characters, in the same run.
// Counters: "hud_ms", "imgui_ms", "ratio_vs_imgui" (goal: at most 1.0 at 1,000 titles, and
// 5,000 reported the same way), "allocs_per_frame" (operator new calls in a steady HUD frame;
// goal: 0), "draw_calls" (goal: one per texture per batch kind), "hud_quads", "imgui_vertices",
// "imgui_draw_cmds".
// GL drawing is left out of both sides: the HUD's engine meshes read the refilled arrays at
// draw time, ImGui's draw data is what a backend would upload.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "hud/mesh/HUDMesh.h"
#include "hud/settings/HudSetting.h"
#include "hud/title/HUDTitleRender.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Renderer.h"
#include "platform/text/Font.h"
#include "platform/text/FontLibrary.h"

#include "tests/support/AllocationCounter.h"

namespace {

std::atomic<bool>& gCounting = korvo::test::allocations::counting;
std::atomic<long>& gAllocations = korvo::test::allocations::count;

}  // namespace

namespace {

using korvo::HUDTilteType;
using korvo::HUDTitleRender;

constexpr int kScreenW = 1280, kScreenH = 720;
const char* const kNames[] = {"张无忌", "赵敏", "周芷若", "令狐冲", "任盈盈", "东方不败"};
constexpr const char* kDesignation = "武林盟主";

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The characters walk on circles of their own, all of them every frame.
struct Walkers {
  std::vector<engine::Transform*> tf;
  std::vector<engine::Vector3> centre;
  float phase = 0;

  void Add(engine::Transform& t, engine::Vector3 c) {
    tf.push_back(&t);
    centre.push_back(c);
  }
  void Step() {
    phase += 0.05f;
    for (size_t i = 0; i < tf.size(); ++i) {
      const float a = phase + static_cast<float>(i) * 0.37f;
      tf[i]->SetPosition({centre[i].x + 0.3f * std::cos(a), 0, centre[i].z + 0.3f * std::sin(a)});
    }
  }
};

// The shared scene: context, sample package (atlas, settings, font), renderer and camera.
struct Scene {
  engine::Context context;
  render::Camera* cam = nullptr;
  Walkers walkers;
  bool ok = false;

  explicit Scene(int n) {
    engine::Console::SetStderrEnabled(false);
    assets::AssetSystem::Initialize();
    assets::Package* package = assets::AssetSystem::CreatePackage("Main");
    auto init = package->InitializeAsync(assets::EditorSimulateParameters{
        std::filesystem::path(KORVO_SOURCE_DIR) / "content/package"});
    init->WaitForAsyncComplete();
    render::Renderer& r = render::Renderer::Current();
    if (init->Status() != assets::OperationStatus::Succeed || !r.available()) return;
    r.SetScreenSize(kScreenW, kScreenH);
    auto& camObj = engine::SceneObject::Create("camera");
    camObj.SetTag(render::Camera::kMainCameraTag);
    cam = &camObj.AddComponent<render::Camera>();
    cam->SetScreenSize(kScreenW, kScreenH);
    const float side = std::ceil(std::sqrt(static_cast<float>(n)));
    camObj.GetTransform().SetPosition({0, side * 0.5f, -side * 0.8f});
    camObj.GetTransform().SetLocalEulerAngles({25, 0, 0});
    for (int i = 0; i < n; ++i) {
      auto& o = engine::SceneObject::Create("c" + std::to_string(i));
      const float x = std::fmod(static_cast<float>(i), side) - side / 2;
      const float z = std::floor(static_cast<float>(i) / side);
      o.GetTransform().SetPosition({x, 0, z});
      walkers.Add(o.GetTransform(), {x, 0, z});
    }
    ok = true;
  }
};

void OutlineStyles() {
  for (HUDTilteType t : {HUDTilteType::PlayerName, HUDTilteType::PlayerDesignation}) {
    auto& style = (*korvo::HudSetting::Instance().TitleSets[static_cast<size_t>(t)].m_pData)[0];
    style.Style = korvo::HudTitleAttribute::Effect::Outline;
    style.OffsetX = style.OffsetY = 1;
  }
}

int HudQuads(korvo::HUDTitleBatcher& b) {
  int n = 0;
  for (int i = 0; i < b.m_MeshRender.m_ValidList.size; ++i)
    n += b.m_MeshRender.m_ValidList[i]->SpriteNumb();
  return n;
}

void BM_HUDTitles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene scene(n);
  if (!scene.ok) {
    state.SkipWithError("no sample package or no EGL device");
    return;
  }
  OutlineStyles();
  const korvo::HudSetting& s = korvo::HudSetting::Instance();
  HUDTitleRender& hud = HUDTitleRender::Instance();
  hud.OnEnterGame();
  for (int i = 0; i < n; ++i) {
    const int id = hud.RegisterTitle(scene.walkers.tf[static_cast<size_t>(i)], 0.5f, false);
    korvo::HUDTitleInfo* t = hud.GetTitle(id);
    t->BeginTitle();
    t->PushBlood(korvo::HUDBloodType::Blood_Red, 0.7f);
    t->EndTitle();
    t->BeginTitle();
    t->PushTitle(kNames[i % 6], HUDTilteType::PlayerName, 0);
    t->EndTitle();
    t->BeginTitle();
    t->PushTitle(kDesignation, HUDTilteType::PlayerDesignation, 0);
    t->EndTitle();
    t->BeginTitle();
    t->PushIcon(HUDTilteType::HeadIcon, s.m_nTeamFlagPic);
    t->EndTitle();
  }
  // GL objects are made in a few drawn frames; reading the screen back waits until the GL driver
  // has finished them, so its threads do not run beside the measurement. Array capacities and
  // the batch order settle over further frame updates.
  for (int i = 0; i < 3; ++i) {
    scene.walkers.Step();
    engine::Engine::Step(1.0f / 60);
  }
  render::Image frame;
  render::Renderer::Current().CaptureScreen(frame);
  for (int i = 0; i < 30; ++i) {
    scene.walkers.Step();
    hud.OnUpdateCameara();
  }

  // ImGui on the same font file and size, with the glyphs of the same texts.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(kScreenW), static_cast<float>(kScreenH)};
  io.DeltaTime = 1.0f / 60;
  // 16-bit indices: a list past 64k vertices continues in commands with a vertex offset.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImFontGlyphRangesBuilder ranges;
  for (const char* name : kNames) ranges.AddText(name);
  ranges.AddText(kDesignation);
  ImVector<ImWchar> glyphs;
  ranges.BuildRanges(&glyphs);
  text::Font* hudFont = korvo::HUDTitleBase::GetHUDTitleFont();
  const float fontSize = static_cast<float>(hudFont->defaultSize());
  ImFont* font = io.Fonts->AddFontFromFileTTF(std::string(text::kBuiltInFontFile).c_str(), fontSize,
                                              nullptr, glyphs.Data);
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &tw, &th);
  const ImTextureID iconTexture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(2));
  const float barW = static_cast<float>(s.m_nBloodWidth),
              barH = static_cast<float>(s.m_nBloodHeight);

  double hudTime = 0, imguiTime = 0;
  long allocations = 0, frames = 0;
  int imguiVertices = 0, imguiCommands = 0;
  for (auto _ : state) {
    // The HUD: move, frame update (follow, sort, refill, command buffer).
    gAllocations = 0;
    gCounting = true;
    double t0 = Now();
    scene.walkers.Step();
    hud.OnUpdateCameara();
    hudTime += Now() - t0;
    gCounting = false;
    allocations += gAllocations.load();
    ++frames;

    // ImGui: the same characters move, then every title is built as draw-list geometry.
    t0 = Now();
    scene.walkers.Step();
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (int i = 0; i < n; ++i) {
      engine::Transform& tf = *scene.walkers.tf[static_cast<size_t>(i)];
      engine::Vector3 p = tf.position();
      p.y += 1.0f;
      const engine::Vector3 sp = scene.cam->WorldToScreenPoint(p);
      const float x = sp.x, y = static_cast<float>(kScreenH) - sp.y;
      dl->AddRectFilled({x - barW / 2 - 2, y - barH - 2}, {x + barW / 2 + 2, y + 2},
                        IM_COL32(0, 0, 0, 200));
      dl->AddRectFilled({x - barW / 2, y - barH}, {x - barW / 2 + barW * 0.7f, y},
                        IM_COL32(220, 40, 40, 255));
      float line = y - barH - 4;
      for (const char* text : {kNames[i % 6], kDesignation}) {
        const ImVec2 size = font->CalcTextSizeA(fontSize, 1e9f, 0, text);
        const ImVec2 at{x - size.x / 2, line - size.y};
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy)
              dl->AddText(font, fontSize,
                          {at.x + static_cast<float>(dx), at.y + static_cast<float>(dy)},
                          IM_COL32(0, 0, 0, 255), text);
        dl->AddText(font, fontSize, at, IM_COL32(255, 230, 120, 255), text);
        line -= size.y + 2;
      }
      dl->AddImage(iconTexture, {x - 12, line - 24}, {x + 12, line}, {0, 0}, {0.25f, 0.25f});
    }
    ImGui::Render();
    imguiTime += Now() - t0;
    imguiVertices = ImGui::GetDrawData()->TotalVtxCount;
    imguiCommands = dl->CmdBuffer.Size;
  }
  state.counters["hud_ms"] = hudTime / static_cast<double>(frames) * 1e3;
  state.counters["imgui_ms"] = imguiTime / static_cast<double>(frames) * 1e3;
  state.counters["ratio_vs_imgui"] = imguiTime > 0 ? hudTime / imguiTime : 0;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["draw_calls"] = hud.DrawCallCount();
  state.counters["hud_quads"] = HudQuads(hud.m_StaticBatcher) + HudQuads(hud.m_DynamicBatcher);
  state.counters["imgui_vertices"] = imguiVertices;
  state.counters["imgui_draw_cmds"] = imguiCommands;
  ImGui::DestroyContext(imgui);
  ImGui::SetCurrentContext(previous);
}
BENCHMARK(BM_HUDTitles)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HUDTitles)->Arg(20)->Name("BM_HUDTitles/smoke")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
