// A steady frame of draws with property blocks (an afterimage trail fading out) allocates
// nothing once the renderer's per-frame storage is warm, and each draw still gets the values
// its block held at the call.

#include <atomic>
#include <vector>

#include "tests/platform/render/RenderFixture.h"
#include "tests/support/AllocationCounter.h"

namespace {
std::atomic<long>& g_allocations = korvo::test::allocations::count;
const bool kCountingFromTheStart = (korvo::test::allocations::counting = true);
}  // namespace

namespace render_test {
namespace {

using DrawAllocationsTest = RenderFixture;

TEST_F(DrawAllocationsTest, DrawsWithPropertyBlocksAllocateNothingInASteadyFrame) {
  PixelCamera({0, 0, 0, 1});
  auto material = DefaultMaterial();
  std::vector<std::shared_ptr<render::Mesh>> trail;
  for (int i = 0; i < 4; ++i) {
    const float x = 4.0f + 14.0f * static_cast<float>(i);
    trail.push_back(Quad(x, 10, x + 10, 30, {255, 255, 255, 255}));
  }
  render::MaterialPropertyBlock block;
  // One copy per trail entry, its colour changing every frame, as the afterimage effect draws.
  auto drawTrail = [&](int frame) {
    for (size_t i = 0; i < trail.size(); ++i) {
      block.Clear();
      const float level = static_cast<float>((frame + static_cast<int>(i)) % 4) / 3.0f;
      block.SetColor("_Color", {level, 1 - level, 0.5f, 1});
      renderer->DrawMesh(trail[i], engine::Matrix4x4::identity(), material, nullptr, 0, &block);
    }
  };
  for (int frame = 0; frame < 5; ++frame) {  // warm every buffer
    drawTrail(frame);
    engine::Engine::Step(1.0f / 60);
  }

  const long before = g_allocations.load();
  for (int frame = 5; frame < 25; ++frame) {
    drawTrail(frame);
    engine::Engine::Step(1.0f / 60);
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_EQ(renderer->drawCount(), 4);

  // The last frame (24) drew each quad with the colour of its own call, not a neighbour's or
  // an earlier frame's.
  render::Image img;
  ASSERT_TRUE(renderer->CaptureScreen(img));
  for (int i = 0; i < 4; ++i) {
    const int level = ((24 + i) % 4) * 255 / 3;
    EXPECT_PIXEL(img, 9 + 14 * i, 20, Color32(level, 255 - level, 128, 255)) << "quad " << i;
  }
}

}  // namespace
}  // namespace render_test
