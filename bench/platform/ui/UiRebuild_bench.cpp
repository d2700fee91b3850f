// The UI's per-frame cost through the context's renderer (EGL on llvmpipe): an overlay canvas of
// 500 texts whose content changes every frame (each text refilled, its mesh uploaded, all drawn),
// and the same canvas in a steady frame with nothing dirty.
// Counters: "cpu_us_per_frame" (main-thread CPU of one renderer frame; the rasteriser's threads
// are not counted), "texts", and "allocs_per_frame" (operator new calls during one frame; goal
// for the steady frame: 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/Context.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Registration.h"
#include "platform/ui/Text.h"

#include "tests/support/AllocationCounter.h"

namespace {

std::atomic<bool>& gCounting = korvo::test::allocations::counting;
std::atomic<long>& gAllocations = korvo::test::allocations::count;

}  // namespace

namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// range(0): texts; range(1): 1 when every text changes each frame, 0 for the steady frame.
void UiRebuild(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool changing = state.range(1) != 0;
  engine::Context context;
  ui::RegisterTypes();
  render::Renderer& renderer = render::Renderer::Current();
  if (!renderer.available()) {
    state.SkipWithError("no EGL device");
    return;
  }
  renderer.SetScreenSize(1080, 1920);
  engine::SceneObject::Create("camera").AddComponent<render::Camera>();
  engine::SceneObject& canvas = engine::SceneObject::Create("canvas");
  canvas.AddComponent<ui::RectTransform>();
  canvas.AddComponent<ui::Canvas>();
  std::vector<ui::Text*> texts;
  const int columns = 10;
  for (int i = 0; i < count; ++i) {
    engine::SceneObject& o = engine::SceneObject::Create("t", canvas.GetTransform());
    auto& rt = o.AddComponent<ui::RectTransform>();
    rt.sizeDelta = {100, 36};
    rt.anchoredPosition = {-495.0f + 110.0f * static_cast<float>(i % columns),
                           900.0f - 38.0f * static_cast<float>(i / columns)};
    rt.Apply();
    auto& t = o.AddComponent<ui::Text>();
    t.SetFontSize(20);
    t.SetText("得分 0");
    texts.push_back(&t);
  }
  // Short strings (kept within the small-string buffer) so setting them allocates nothing;
  // every digit has been drawn once, so the glyph atlas is warm.
  std::vector<std::string> values;
  for (int v = 0; v < 100; ++v) values.push_back("得分 " + std::to_string(v * 7919 % 100000));
  for (const std::string& v : values) texts[0]->SetText(v);
  int frame = 0;
  auto step = [&] {
    if (changing)
      for (int i = 0; i < count; ++i)
        texts[static_cast<size_t>(i)]->SetText(values[static_cast<size_t>((i + frame) % 100)]);
    ++frame;
    renderer.RenderFrame();
  };
  for (int warm = 0; warm < 3; ++warm) step();

  double cpu = 0;
  long allocations = 0, frames = 0;
  for (auto _ : state) {
    gAllocations = 0;
    const double t0 = ThreadSeconds();
    gCounting = true;
    step();
    gCounting = false;
    cpu += ThreadSeconds() - t0;
    allocations += gAllocations.load();
    ++frames;
  }
  state.counters["cpu_us_per_frame"] = frames ? cpu / static_cast<double>(frames) * 1e6 : 0;
  state.counters["texts"] = count;
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
}

BENCHMARK(UiRebuild)->Name("UiRebuild/changing")->Args({500, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(UiRebuild)->Name("UiRebuild/steady")->Args({500, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(UiRebuild)->Name("UiRebuild/smoke")->Args({20, 1});

}  // namespace

BENCHMARK_MAIN();
