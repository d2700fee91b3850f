// HUD batches. Refill: one HUDMesh of N quads, every quad moved each frame, rebuilt (vertex
// fill, tail, hand-over of the whole arrays to the engine mesh), against a plain memcpy of the
// same four vertex arrays in the same run. Counters: "refill_us", "memcpy_us" and
// "ratio_vs_memcpy" (goal: at most 2 at 50,000 quads).
// Steady frame: a title-like owner (one atlas mesh, one font mesh) drawn by a camera's command
// buffer through the real renderer while nothing changes: FillMesh and the renderer's frame.
// Counter "allocs_per_frame" (operator new calls in such a frame; goal: 0). The engine step
// around it is left out: its event dispatch copies its subscriber lists (2 allocations a frame,
// not the HUD's).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "hud/base/HUDTitleBase.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDRender.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Renderer.h"

#include "tests/support/AllocationCounter.h"

namespace {

std::atomic<bool>& gCounting = korvo::test::allocations::counting;
std::atomic<long>& gAllocations = korvo::test::allocations::count;

}  // namespace

namespace {

using korvo::HUDMesh;
using korvo::HUDRender;
using korvo::HUDVertex;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

HUDVertex* MakeQuad(int i, int atlasID) {
  HUDVertex* v = HUDVertex::QueryVertex();
  v->WorldPos = {static_cast<float>(i % 100), 0, static_cast<float>(i / 100)};
  v->AtlasID = atlasID;
  v->Offset = {static_cast<float>(i % 7), static_cast<float>(i % 5)};
  v->Move = {0, 0};
  v->Scale = 1.25f;
  v->vecRU = {10, 0};
  v->vecRD = {10, 12};
  v->vecLD = {0, 12};
  v->vecLU = {0, 0};
  v->uvRU = {0.5f, 0}, v->uvRD = {0.5f, 0.5f}, v->uvLD = {0, 0.5f}, v->uvLU = {0, 0};
  v->clrRD = v->clrRU = v->clrLU = v->clrLD = {255, 255, 255, 255};
  return v;
}

template <class T>
void CopyInto(std::vector<T>& dst, const korvo::BetterList<T>& src) {
  std::memcpy(dst.data(), src.buffer->data(), src.buffer->size() * sizeof(T));
}

void BM_HUDMeshRefill(benchmark::State& state) {
  engine::Context context;
  const int quads = static_cast<int>(state.range(0));
  HUDMesh mesh;
  std::vector<HUDVertex*> all;
  for (int i = 0; i < quads; ++i) {
    HUDVertex* v = MakeQuad(i, 0);
    mesh.PushHUDVertex(v);
    v->hudMesh = &mesh;
    all.push_back(v);
  }
  mesh.UpdateLogic();
  const size_t n = static_cast<size_t>(quads) * 4;
  std::vector<engine::Vector3> verts(n);
  std::vector<engine::Vector2> offsets(n), uvs(n);
  std::vector<engine::Color32> cols(n);

  double refill = 0, copy = 0;
  float dx = 0;
  for (auto _ : state) {
    dx += 0.01f;
    for (HUDVertex* v : all) v->WorldPos.y = dx;
    mesh.VertexDirty();
    const double t0 = Now();
    mesh.UpdateLogic();
    const double t1 = Now();
    CopyInto(verts, mesh.mVerts);
    CopyInto(offsets, mesh.mOffset);
    CopyInto(uvs, mesh.mUvs);
    CopyInto(cols, mesh.mCols);
    const double t2 = Now();
    benchmark::DoNotOptimize(verts.data());
    benchmark::DoNotOptimize(cols.data());
    benchmark::ClobberMemory();
    refill += t1 - t0;
    copy += t2 - t1;
  }
  const double iters = static_cast<double>(state.iterations());
  state.counters["refill_us"] = refill / iters * 1e6;
  state.counters["memcpy_us"] = copy / iters * 1e6;
  state.counters["ratio_vs_memcpy"] = copy > 0 ? refill / copy : 0;
}
BENCHMARK(BM_HUDMeshRefill)->Arg(50000);
BENCHMARK(BM_HUDMeshRefill)->Arg(1000)->Name("BM_HUDMeshRefill/smoke");

void BM_HUDSteadyFrame(benchmark::State& state) {
  engine::Context context;
  render::Renderer& renderer = render::Renderer::Current();
  if (!renderer.available()) {
    state.SkipWithError("no EGL device");
    return;
  }
  renderer.SetScreenSize(256, 256);
  HUDRender r;
  std::vector<HUDVertex*> quads;
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
    HUDVertex* v = MakeQuad(i, i % 2 == 0 ? 0 : -1);
    HUDMesh* mesh = v->AtlasID == 0 ? r.FontMesh(korvo::HUDTitleBase::GetHUDTitleFont())
                                    : r.QueryMesh(v->AtlasID);
    mesh->PushHUDVertex(v);
    v->hudMesh = mesh;
  }
  r.FillMesh();
  auto cmd = std::make_shared<render::CommandBuffer>("hud");
  r.RenderTo(*cmd);
  auto& camObj = engine::SceneObject::Create("camera");
  auto& cam = camObj.AddComponent<render::Camera>();
  cam.AddCommandBuffer(render::CameraEvent::AfterEffects, cmd);
  for (int i = 0; i < 3; ++i) engine::Engine::Step(1.0f / 60);  // GL objects and caches made

  long allocations = 0;
  for (auto _ : state) {
    gAllocations = 0;
    gCounting = true;
    r.FillMesh();
    if (r.m_bMeshDirty) {
      cmd->Clear();
      r.RenderTo(*cmd);
    }
    renderer.RenderFrame();
    gCounting = false;
    allocations += gAllocations.load();
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HUDSteadyFrame)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HUDSteadyFrame)
    ->Arg(50)
    ->Name("BM_HUDSteadyFrame/smoke")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
