// Overhead titles, N characters each with a title (an outlined CJK name, an outlined
// designation, a health bar and an icon), all moving every frame, drawn by the title renderer:
// CPU time of one HUD frame (move the characters, the frame update: titles follow, sort, batch
// meshes refilled, command buffer) side by side with Dear ImGui building exactly the HUD's quads
// for the same moving characters, in the same run: per glyph the 4 diagonal outline copies
// (+-OffsetX, +-OffsetY) and the fill, the bar as its background and 9 slices, and the icon.
// ImGui gets its best form: atlas quads in one draw list and glyphs in another, each on one
// texture (as the HUD batches by texture), so neither side pays for texture switches.
// Both outputs are checked: the HUD's meshes and ImGui's draw data must hold the same number of
// quads (4 vertices, 6 indices each), the count the titles' glyphs and sprites call for.
// Counters: "hud_ms", "imgui_ms", "ratio_vs_imgui" (goal: at most 1.0 at every size, 100 to
// 20,000; with --benchmark_repetitions=5 the median aggregate is the median of 5 same-run
// ratios), "us_per_title" (HUD time per title; goal: flat across sizes) and
// "update_us_per_title" (the same without the characters' move, which both sides pay alike:
// the title renderer's frame update alone), "allocs_per_frame"
// (operator new calls in a steady HUD frame; goal: 0), "draw_calls" (goal: one per texture per
// batch kind), "hud_quads", "imgui_vertices", "imgui_draw_cmds".
// GL drawing is left out of both sides: the HUD's engine meshes read the refilled arrays, and
// its meshes' anchor tables their texels, at draw time; ImGui's draw data is what a backend
// would upload.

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

// The outline copies of the HUD's Outline style with OffsetX = OffsetY = 1.
const ImVec2 kOutline[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr float kSlice = 3;  // border of the bar's nine-slice image, in pixels

int Utf8Length(const char* s) {
  int n = 0;
  for (; *s; ++s) n += (static_cast<unsigned char>(*s) & 0xC0) != 0x80;
  return n;
}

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
  const ImTextureID atlasTexture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(2));
  const float barW = static_cast<float>(s.m_nBloodWidth),
              barH = static_cast<float>(s.m_nBloodHeight);

  // Per title: 5 quads a glyph (4 outline copies and the fill), the bar's background and 9
  // slices, the icon.
  int expectedQuads = 0;
  for (int i = 0; i < n; ++i)
    expectedQuads += 5 * (Utf8Length(kNames[i % 6]) + Utf8Length(kDesignation)) + 1 + 9 + 1;

  double hudTime = 0, imguiTime = 0, updateTime = 0;
  long allocations = 0, frames = 0;
  int imguiVertices = 0, imguiIndices = 0, imguiCommands = 0;
  for (auto _ : state) {
    // The HUD: move, frame update (follow, sort, refill, command buffer).
    gAllocations = 0;
    gCounting = true;
    double t0 = Now();
    scene.walkers.Step();
    const double t1 = Now();
    hud.OnUpdateCameara();
    const double t2 = Now();
    hudTime += t2 - t0;
    updateTime += t2 - t1;
    gCounting = false;
    allocations += gAllocations.load();
    ++frames;

    // ImGui: the same characters move, then every title is built as draw-list geometry.
    t0 = Now();
    scene.walkers.Step();
    ImGui::NewFrame();
    ImDrawList* sprites = ImGui::GetBackgroundDrawList();
    ImDrawList* glyphs = ImGui::GetForegroundDrawList();
    sprites->PushTextureID(atlasTexture);
    // The camera's mapping once per frame, as the HUD takes it.
    const render::Camera::ScreenMapping screen = scene.cam->screenMapping();
    for (int i = 0; i < n; ++i) {
      engine::Transform& tf = *scene.walkers.tf[static_cast<size_t>(i)];
      engine::Vector3 p = tf.position();
      p.y += 1.0f;
      const engine::Vector3 sp = screen.WorldToScreen(p);
      const float x = sp.x, y = static_cast<float>(kScreenH) - sp.y;
      // The bar: its background, then the fill as a nine-slice image (3 x 3 rectangles).
      sprites->AddImage(atlasTexture, {x - barW / 2 - 2, y - barH - 2}, {x + barW / 2 + 2, y + 2},
                        {0, 0}, {0.1f, 0.1f});
      const float left = x - barW / 2, fillW = barW * 0.7f;
      const float xs[4] = {left, left + kSlice, left + fillW - kSlice, left + fillW};
      const float ys[4] = {y - barH, y - barH + kSlice, y - kSlice, y};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          sprites->AddImage(atlasTexture, {xs[c], ys[r]}, {xs[c + 1], ys[r + 1]},
                            {0.2f + 0.01f * static_cast<float>(c), 0.2f},
                            {0.21f + 0.01f * static_cast<float>(c), 0.21f});
      float line = y - barH - 4;
      for (const char* text : {kNames[i % 6], kDesignation}) {
        const ImVec2 size = font->CalcTextSizeA(fontSize, 1e9f, 0, text);
        const ImVec2 at{x - size.x / 2, line - size.y};
        for (const ImVec2 d : kOutline)
          glyphs->AddText(font, fontSize, {at.x + d.x, at.y + d.y}, IM_COL32(0, 0, 0, 255), text);
        glyphs->AddText(font, fontSize, at, IM_COL32(255, 230, 120, 255), text);
        line -= size.y + 2;
      }
      sprites->AddImage(atlasTexture, {x - 12, line - 24}, {x + 12, line}, {0, 0}, {0.25f, 0.25f});
    }
    sprites->PopTextureID();
    ImGui::Render();
    imguiTime += Now() - t0;
    imguiVertices = ImGui::GetDrawData()->TotalVtxCount;
    imguiIndices = ImGui::GetDrawData()->TotalIdxCount;
    imguiCommands = sprites->CmdBuffer.Size + glyphs->CmdBuffer.Size;
  }
  // A faster wrong answer must not pass: both sides hold the quads the titles call for.
  const int hudQuads = HudQuads(hud.m_StaticBatcher) + HudQuads(hud.m_DynamicBatcher);
  if (hudQuads != expectedQuads || imguiVertices != 4 * expectedQuads ||
      imguiIndices != 6 * expectedQuads) {
    state.SkipWithError(("quad counts differ: expected " + std::to_string(expectedQuads) +
                         ", HUD " + std::to_string(hudQuads) + ", ImGui vertices " +
                         std::to_string(imguiVertices) + ", indices " +
                         std::to_string(imguiIndices))
                            .c_str());
  }
  state.counters["hud_ms"] = hudTime / static_cast<double>(frames) * 1e3;
  state.counters["imgui_ms"] = imguiTime / static_cast<double>(frames) * 1e3;
  state.counters["ratio_vs_imgui"] = imguiTime > 0 ? hudTime / imguiTime : 0;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["draw_calls"] = hud.DrawCallCount();
  state.counters["us_per_title"] = hudTime / static_cast<double>(frames) * 1e6 / n;
  state.counters["update_us_per_title"] = updateTime / static_cast<double>(frames) * 1e6 / n;
  state.counters["hud_quads"] = hudQuads;
  state.counters["imgui_vertices"] = imguiVertices;
  state.counters["imgui_draw_cmds"] = imguiCommands;
  ImGui::DestroyContext(imgui);
  ImGui::SetCurrentContext(previous);
}
BENCHMARK(BM_HUDTitles)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HUDTitles)->Arg(20)->Name("BM_HUDTitles/smoke")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
