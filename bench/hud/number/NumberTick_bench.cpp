// Floating numbers: 2,000 live numbers over 2,000 characters, one late tick per frame (animate
// every number from its curves, follow its character, rebuild the dirty meshes, refill the
// command buffer when the mesh set changed), numbers that end replaced by new ones so 2,000 stay
// live. Counters: "tick_us" per frame, "ns_per_number", "allocs_per_frame" (operator new calls
// in a steady frame; goal: 0) and "live". Variants: characters moving every frame, and still.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/number/HUDNumberRender.h"
#include "hud/settings/HudSetting.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"

#include "tests/support/AllocationCounter.h"

namespace {

std::atomic<bool>& gCounting = korvo::test::allocations::counting;
std::atomic<long>& gAllocations = korvo::test::allocations::count;

}  // namespace

namespace {

using korvo::HUDNumberRender;
using korvo::HUDNumberRenderType;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One atlas of digit and sign sprites, and the settings' number curves shaped like the sample
// template's (fade out, pop in, rise).
void MakeAtlasAndSettings() {
  using korvo::CAtlasMng;
  engine::Context::Current().Slot<CAtlasMng>();  // empty: no atlas file read
  CAtlasMng& reg = CAtlasMng::instance();
  auto atlas = std::make_shared<korvo::UITexAtlas>();
  atlas->m_szAtlasName = atlas->m_szTexName = "ui_main";
  atlas->m_szShaderName = "Unlit/Transparent Colored MainAlpha";
  atlas->m_nTexWidth = atlas->m_nTexHeight = 256;
  reg.m_TexAtlas->Set("ui_main", atlas);
  int n = 0;
  auto add = [&](const std::string& name) {
    auto s = std::make_shared<korvo::UISpriteInfo>();
    s->name = name;
    s->outer = s->inner = {static_cast<float>(n * 12), 0, 12, 16};
    s->m_szAtlasName = "ui_main";
    s->m_nNameID = ++n;
    reg.m_AllSprite->Set(name, s);
  };
  for (const char* prefix : {"white", "red"}) {
    for (int d = 0; d < 10; ++d) add(prefix + std::to_string(d));
    add(std::string(prefix) + "-");
  }
  reg.MakeSpriteAtlasID();

  using engine::AnimationCurve;
  korvo::HudSetting& s = engine::Context::Current().Slot<korvo::HudSetting>();
  s.InitDefaults();
  for (korvo::HudAnimAttibute& a : s.NumberAttibute) {
    a.AlphaCurve = std::make_shared<AnimationCurve>(AnimationCurve::EaseInOut(1.2f, 1, 2, 0));
    a.ScaleCurve = std::make_shared<AnimationCurve>(AnimationCurve::EaseInOut(0, 0.6f, 0.3f, 1));
    a.MoveCurve = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 2, 60));
    a.OffsetY = 30;
    a.AlignType = korvo::HUDAlignType::align_center;
  }
}

void BM_NumberTick(benchmark::State& state) {
  engine::Context context;
  engine::Console::SetStderrEnabled(false);
  const int count = static_cast<int>(state.range(0));
  const bool moving = state.range(1) != 0;
  render::Renderer::Current().SetScreenSize(1280, 720);
  MakeAtlasAndSettings();
  auto& camObj = engine::SceneObject::Create("camera");
  camObj.SetTag(render::Camera::kMainCameraTag);
  auto& cam = camObj.AddComponent<render::Camera>();
  cam.SetScreenSize(1280, 720);
  korvo::HUDMesh::OnEnterGame();

  std::vector<engine::Transform*> characters;
  for (int i = 0; i < count; ++i) {
    engine::Transform& t = engine::SceneObject::Create("character").GetTransform();
    t.SetPosition({static_cast<float>(i % 50) - 25, 0, 8 + static_cast<float>(i / 50)});
    characters.push_back(&t);
  }
  HUDNumberRender& numbers = HUDNumberRender::Instance();
  constexpr float kDt = 1.0f / 60;
  int next = 0;
  // Staggered starts, so numbers end (and are replaced) on every frame rather than all at once.
  auto refill = [&](int target) {
    for (int live = numbers.LiveCount(); live < target; ++live) {
      const int i = next++ % count;
      const auto kind = i % 10 == 0 ? HUDNumberRenderType::HUD_SHOW_CT_ATTACK
                                    : HUDNumberRenderType::HUD_SHOW_HP_HURT;
      numbers.AddHudNumber(characters[static_cast<size_t>(i)], kind, 100 + i * 37 % 49900, false,
                           true, false);
    }
  };
  auto step = [&] {
    engine::Time::Advance(kDt);
    if (moving)
      for (engine::Transform* t : characters) t->Translate({0.01f, 0, 0});
  };
  // Two seconds of ramp-up: pools, meshes and buffers reach full size.
  for (int f = 0; f < 120; ++f) {
    step();
    refill((f + 1) * count / 120);
    numbers.UpdateLogic(kDt);
  }

  double tick = 0;
  long allocations = 0;
  for (auto _ : state) {
    step();
    gAllocations = 0;
    gCounting = true;
    const double t0 = Now();
    refill(count);
    numbers.UpdateLogic(kDt);
    const double t1 = Now();
    gCounting = false;
    allocations += gAllocations.load();
    tick += t1 - t0;
  }
  const double iters = static_cast<double>(state.iterations());
  state.counters["tick_us"] = tick / iters * 1e6;
  state.counters["ns_per_number"] = tick / iters / count * 1e9;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / iters;
  state.counters["live"] = numbers.LiveCount();
}
BENCHMARK(BM_NumberTick)->Args({2000, 1})->ArgNames({"numbers", "moving"});
BENCHMARK(BM_NumberTick)->Args({2000, 0})->ArgNames({"numbers", "moving"});
BENCHMARK(BM_NumberTick)->Args({50, 1})->Name("BM_NumberTick/smoke");

}  // namespace

BENCHMARK_MAIN();
