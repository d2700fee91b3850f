/*
 * Takes a renderer test from a mesh to a checked pixel: build a quad, queue a draw, run one frame,
 * compare a pixel read back from it. The fixture owns a renderer made in SetUp and dropped in
 * TearDown, and the material and frame helpers need it to exist. Draws must be queued before
 * Frame, because Frame steps the engine once and then reads the screen. World y counts up from the
 * bottom while image rows count down from the top, so world y 8 is read at row kHeight - 1 - 8.
 */
#pragma once
// Shared set-up for the renderer's tests: a fresh engine world and a real renderer (EGL on
// llvmpipe) per test, a pixel-aligned orthographic camera, and quad meshes.

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace render_test {

using engine::Color32;
using engine::Vector2;
using engine::Vector3;

inline bool NearWithin(Color32 a, Color32 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}
// Three steps of slack per channel, alpha included: 252 passes for 255, 251 does not.
inline bool Near(Color32 a, Color32 b) {
  return NearWithin(a, b, 3);
}
inline std::string Str(Color32 c) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", c.r, c.g, c.b, c.a);
  return text;
}
// The image and coordinates appear again in the failure message, so arguments should have no side
// effects. A colour written with braces needs parentheses around it, or the preprocessor splits it
// at its commas.
#define EXPECT_PIXEL(img, x, y, colour)                           \
  EXPECT_PRED2(::render_test::Near, (img).At((x), (y)), (colour)) \
      << "pixel (" << (x) << "," << (y) << ") is " << ::render_test::Str((img).At((x), (y)))

// Fills `mesh` with one quad over [x0, x1] x [y0, y1] at depth z, in one colour.
inline void FillQuad(render::Mesh& mesh, float x0, float y0, float x1, float y1, Color32 colour,
                     float z = 0) {
  const Vector3 p[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Color32 c[4] = {colour, colour, colour, colour};
  const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
  mesh.SetVertices(p);
  mesh.SetUVs(0, uv);
  mesh.SetColors(c);
  mesh.SetTriangles(idx);
}

inline std::shared_ptr<render::Mesh> Quad(float x0, float y0, float x1, float y1, Color32 colour,
                                          float z = 0) {
  auto m = std::make_shared<render::Mesh>("quad");
  m->MarkDynamic();
  FillQuad(*m, x0, y0, x1, y1, colour, z);
  return m;
}

inline std::string OutputPath(const std::string& file) {
  const std::filesystem::path dir = std::filesystem::path(KORVO_BINARY_DIR) / "render-out";
  std::filesystem::create_directories(dir);
  return (dir / file).string();
}

class RenderFixture : public korvo::test::EngineTest {
 public:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

 protected:
  void SetUp() override {
    renderer = std::make_unique<render::Renderer>(render::RendererOptions{kWidth, kHeight});
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a renderer
    // that is off.
    ASSERT_TRUE(renderer->available()) << renderer->unavailableReason();
  }
  void TearDown() override { renderer.reset(); }

  // An orthographic camera whose world units are screen pixels (origin bottom-left), looking
  // along +z from z = -10.
  render::Camera& PixelCamera(engine::Color background = {0, 0, 1, 1}) {
    auto& o = engine::SceneObject::Create("camera");
    o.GetTransform().SetPosition({kWidth / 2.0f, kHeight / 2.0f, -10});
    auto& cam = o.AddComponent<render::Camera>();
    cam.orthographic = true;
    // This is half the visible height: 24 units each way over 48 rows gives one unit per pixel.
    cam.orthographicSize = kHeight / 2.0f;
    cam.backgroundColor = background;
    return cam;
  }

  std::shared_ptr<render::Material> DefaultMaterial() {
    return std::make_shared<render::Material>(
        renderer->shaders().Find(render::Renderer::kDefaultShader));
  }

  render::Image Frame() {
    engine::Engine::Step(1.0f / 60);
    render::Image img;
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed capture the
    // test still goes on with this image.
    EXPECT_TRUE(renderer->CaptureScreen(img));
    return img;
  }

  std::unique_ptr<render::Renderer> renderer;
};

}  // namespace render_test
