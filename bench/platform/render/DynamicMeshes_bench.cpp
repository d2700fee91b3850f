// Per-frame CPU cost of N dynamic meshes refilled every frame and drawn by a camera's command
// buffer through the renderer, against the raw GL calls for the same uploads and draws (one
// buffer update per changed channel, one program, one draw per mesh) in the same run.
// Counters: "cpu_us_renderer" and "cpu_us_raw" (main-thread CPU per frame; the rasteriser's
// threads are not counted), "ratio_vs_raw" (renderer / raw; goal: at most 1.5 at 64 meshes),
// and "allocs_per_frame" (operator new calls in a steady renderer frame; goal: 0).

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

#include "tests/support/AllocationCounter.h"

namespace {

// References, not copies, so setting gCounting or gAllocations here acts on the shared counter of
// AllocationCounter.h itself.
std::atomic<bool>& gCounting = korvo::test::allocations::counting;
std::atomic<long>& gAllocations = korvo::test::allocations::count;

}  // namespace

namespace {

using engine::Color32;
using engine::Vector3;

constexpr int kScreen = 256;

// CPU seconds of the calling thread, so only the difference of two calls made on the same thread
// means something; time spent blocked, as in glFinish, hardly adds to it.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Neither shader text declares its version, precision, uniforms or attributes. RawMeshes puts them
// in front itself, and the renderer gets the same bare strings, so renaming aColor, aPosition,
// uModel or uViewProj here breaks the raw side unless its header changes too.
constexpr const char* kVertex = R"(
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * uModel * vec4(aPosition, 1.0);
})";
constexpr const char* kFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; })";

// The CPU-side arrays of one mesh, refilled each frame the way the HUD refills its batches.
struct Arrays {
  // Four positions and four colours per quad, six indices; the counts stay fixed after
  // construction, which lets RawMeshes::Frame overwrite its buffers in place.
  std::vector<Vector3> positions;
  std::vector<Color32> colours;
  std::vector<int32_t> indices;

  explicit Arrays(int quads, int seed) {
    for (int q = 0; q < quads; ++q) {
      // The remainder by 252 keeps the left edge at 251 or less, so a new quad ends inside the 256
      // wide screen. For q = 10 and seed = 1, x is 381 % 252 = 129 and y is 537 % 252 = 33.
      const float x = static_cast<float>((q * 37 + seed * 11) % (kScreen - 4));
      const float y = static_cast<float>((q * 53 + seed * 7) % (kScreen - 4));
      positions.insert(positions.end(),
                       {{x, y, 0}, {x + 4, y, 0}, {x + 4, y + 4, 0}, {x, y + 4, 0}});
      colours.insert(colours.end(), 4, Color32(255, 128, 0, 255));
      // First vertex of this quad within its own mesh: quad 2 starts at 8 and gives the triangles
      // 8, 9, 10 and 8, 10, 11.
      const int b = q * 4;
      indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
  }
  void Move(float dx) {
    // Each vertex wraps by itself and only once past the edge: with dx = 1, 255 becomes 256 and
    // stays there, and the next step turns 257 into 1.
    for (Vector3& p : positions) p.x = p.x + dx > kScreen ? p.x + dx - kScreen : p.x + dx;
  }
};

// The same draws with plain GL: one VAO and three buffers per mesh, sub-data updates.
struct RawMeshes {
  GLuint program = 0;
  // -1 is the location that glUniform calls silently ignore, and also what a failed lookup
  // returns.
  GLint viewProj = -1, model = -1;
  // Parallel vectors: entry i belongs to meshes[i], so Frame must get the arrays in the order the
  // constructor saw.
  std::vector<GLuint> vaos, positionBuffers, colourBuffers, indexBuffers;

  // Needs a current GL context. The glBufferData calls fix each buffer's size, and the indices are
  // uploaded here only, since Move leaves them alone.
  explicit RawMeshes(const std::vector<Arrays>& meshes) {
    // The #version line must come first in a GLSL ES 3.00 source, so this head precedes both
    // stages; fragment shaders also have no default float precision.
    const std::string head =
        "#version 300 es\nprecision highp float;\nuniform mat4 uModel;\nuniform mat4 uViewProj;\n";
    auto compile = [](GLenum stage, const std::string& text) {
      GLuint s = glCreateShader(stage);
      const char* src = text.c_str();
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      return s;
    };
    // Locations 0 and 3 are the ones the glVertexAttribPointer calls below use; change them
    // together.
    GLuint vs = compile(GL_VERTEX_SHADER, head +
                                              "layout(location = 0) in vec3 aPosition;\n"
                                              "layout(location = 3) in vec4 aColor;\n" +
                                              kVertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, head + kFragment);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it when the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    viewProj = glGetUniformLocation(program, "uViewProj");
    model = glGetUniformLocation(program, "uModel");
    const size_t n = meshes.size();
    vaos.resize(n);
    positionBuffers.resize(n);
    colourBuffers.resize(n);
    indexBuffers.resize(n);
    glGenVertexArrays(static_cast<GLsizei>(n), vaos.data());
    glGenBuffers(static_cast<GLsizei>(n), positionBuffers.data());
    glGenBuffers(static_cast<GLsizei>(n), colourBuffers.data());
    glGenBuffers(static_cast<GLsizei>(n), indexBuffers.data());
    for (size_t i = 0; i < n; ++i) {
      // Bound before the rest, because the vertex array records the attribute pointers and the
      // index buffer binding made while it is bound.
      glBindVertexArray(vaos[i]);
      glBindBuffer(GL_ARRAY_BUFFER, positionBuffers[i]);
      glBufferData(GL_ARRAY_BUFFER, meshes[i].positions.size() * sizeof(Vector3),
                   meshes[i].positions.data(), GL_DYNAMIC_DRAW);
      // Captures the buffer bound to GL_ARRAY_BUFFER at this moment, so the bind has to come
      // first. Stride 0 means tightly packed, three floats per Vector3.
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
      glEnableVertexAttribArray(0);
      glBindBuffer(GL_ARRAY_BUFFER, colourBuffers[i]);
      glBufferData(GL_ARRAY_BUFFER, meshes[i].colours.size() * 4, meshes[i].colours.data(),
                   GL_DYNAMIC_DRAW);
      // GL_TRUE scales the bytes to 0..1, so a channel of 128 reaches the shader as about 0.502.
      glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
      glEnableVertexAttribArray(3);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers[i]);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, meshes[i].indices.size() * 4, meshes[i].indices.data(),
                   GL_DYNAMIC_DRAW);
    }
    glBindVertexArray(0);
  }
  // The GL context must still be current here. In DynamicMeshes, raw is declared after the
  // renderer and is therefore destroyed before it.
  ~RawMeshes() {
    glDeleteVertexArrays(static_cast<GLsizei>(vaos.size()), vaos.data());
    glDeleteBuffers(static_cast<GLsizei>(positionBuffers.size()), positionBuffers.data());
    glDeleteBuffers(static_cast<GLsizei>(colourBuffers.size()), colourBuffers.data());
    glDeleteBuffers(static_cast<GLsizei>(indexBuffers.size()), indexBuffers.data());
    glDeleteProgram(program);
  }

  // Sets the target, viewport, blending and tests anew each time, as the renderer draws between
  // two calls and may leave other state behind.
  void Frame(const std::vector<Arrays>& meshes, const engine::Matrix4x4& vp, GLuint fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kScreen, kScreen);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    const engine::Matrix4x4 id = engine::Matrix4x4::identity();
    for (size_t i = 0; i < meshes.size(); ++i) {
      glBindVertexArray(vaos[i]);
      // The GL_ARRAY_BUFFER binding is not part of the vertex array, so rebinding it for the
      // upload leaves the recorded attributes intact.
      glBindBuffer(GL_ARRAY_BUFFER, positionBuffers[i]);
      glBufferSubData(GL_ARRAY_BUFFER, 0, meshes[i].positions.size() * sizeof(Vector3),
                      meshes[i].positions.data());
      glBindBuffer(GL_ARRAY_BUFFER, colourBuffers[i]);
      glBufferSubData(GL_ARRAY_BUFFER, 0, meshes[i].colours.size() * 4, meshes[i].colours.data());
      // Both matrices are sent for every mesh though they do not change within the frame, so the
      // raw cost per draw includes them. GL_FALSE makes GL read them as column-major.
      glUniformMatrix4fv(model, 1, GL_FALSE, id.m);
      glUniformMatrix4fv(viewProj, 1, GL_FALSE, vp.m);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(meshes[i].indices.size()), GL_UNSIGNED_INT,
                     nullptr);
    }
    glBindVertexArray(0);
  }
};

void DynamicMeshes(benchmark::State& state) {
  const int meshCount = static_cast<int>(state.range(0));
  const int quads = static_cast<int>(state.range(1));
  // Outside the inner block, so it outlives the renderer, the meshes and the raw GL objects.
  engine::Context context;
  {
    render::Renderer renderer({kScreen, kScreen, false, false});
    if (!renderer.available()) {
      state.SkipWithError("no EGL device");
      return;
    }
    renderer.shaders().Register("Bench/VertexColour", {kVertex, kFragment});
    auto material =
        std::make_shared<render::Material>(renderer.shaders().Find("Bench/VertexColour"));
    auto& camObject = engine::SceneObject::Create("camera");
    camObject.GetTransform().SetPosition({kScreen / 2.0f, kScreen / 2.0f, -10});
    auto& camera = camObject.AddComponent<render::Camera>();
    camera.orthographic = true;
    camera.orthographicSize = kScreen / 2.0f;
    camera.SetScreenSize(kScreen, kScreen);

    std::vector<Arrays> arrays;
    std::vector<std::shared_ptr<render::Mesh>> meshes;
    auto cmd = std::make_shared<render::CommandBuffer>("meshes");
    for (int i = 0; i < meshCount; ++i) {
      // Growing the vector may move earlier elements, so back() is used only within this pass and
      // the frame code goes by index.
      arrays.emplace_back(quads, i);
      auto m = std::make_shared<render::Mesh>("hud_mesh");
      m->MarkDynamic();
      m->SetVertices(arrays.back().positions);
      m->SetColors(arrays.back().colours);
      m->SetTriangles(arrays.back().indices);
      meshes.push_back(m);
      // Recorded once; later frames refill the same mesh objects and leave the command buffer as
      // it is.
      cmd->DrawMesh(m, engine::Matrix4x4::identity(), material);
    }
    camera.AddCommandBuffer(render::CameraEvent::AfterEffects, cmd);

    auto rendererFrame = [&] {
      for (int i = 0; i < meshCount; ++i) {
        arrays[i].Move(1);
        meshes[i]->SetVertices(arrays[i].positions);
        meshes[i]->SetColors(arrays[i].colours);
      }
      // glFinish after the frame waits for its GL work, so that it does not run on into the other
      // side's measurement.
      renderer.RenderFrame();
      glFinish();
    };
    rendererFrame();  // warm: GL objects and the shader variant exist from here on
    rendererFrame();

    GLint screenFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFbo);  // the renderer left its screen bound
    RawMeshes raw(arrays);
    // Taken once, as the camera stays put; the raw draws thus use the camera's own matrix.
    const engine::Matrix4x4 vp = camera.viewProjectionMatrix();
    auto rawFrame = [&] {
      // Both sides move the same arrays, so a benchmark iteration shifts them by 2 in all and each
      // side pays for one move.
      for (Arrays& a : arrays) a.Move(1);
      raw.Frame(arrays, vp, static_cast<GLuint>(screenFbo));
      glFinish();
    };
    rawFrame();

    double rendererCpu = 0, rawCpu = 0;
    long allocations = 0, frames = 0;
    for (auto _ : state) {
      const double t0 = ThreadSeconds();
      gAllocations = 0;
      gCounting = true;
      rendererFrame();
      gCounting = false;
      allocations += gAllocations.load();
      // Ends the renderer's span and starts the raw one; allocation counting is already off, so
      // rawFrame adds nothing to the count.
      const double t1 = ThreadSeconds();
      rawFrame();
      const double t2 = ThreadSeconds();
      rendererCpu += t1 - t0;
      rawCpu += t2 - t1;
      ++frames;
    }
    state.counters["cpu_us_renderer"] = frames ? rendererCpu / frames * 1e6 : 0;
    state.counters["cpu_us_raw"] = frames ? rawCpu / frames * 1e6 : 0;
    // Both totals cover the same number of frames, so their quotient equals that of the averages.
    state.counters["ratio_vs_raw"] = rawCpu > 0 ? rendererCpu / rawCpu : 0;
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
    state.counters["drawn"] = renderer.drawCount();
  }
}

// Args are meshes, then quads per mesh: 64 draws of 256 quads upload 65,536 vertices a frame.
BENCHMARK(DynamicMeshes)
    ->Name("DynamicMeshes/64x256")
    ->Args({64, 256})
    ->Unit(benchmark::kMillisecond);
// 256 draws of 16 quads: a quarter of the vertices but four times the draws, so the cost per draw
// weighs more.
BENCHMARK(DynamicMeshes)
    ->Name("DynamicMeshes/256x16")
    ->Args({256, 16})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicMeshes)->Name("DynamicMeshes/smoke")->Args({4, 16});

}  // namespace

BENCHMARK_MAIN();
