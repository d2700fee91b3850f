// A machine without a usable EGL device: one clear error line, rendering off, and everything
// else (frames, CPU-side objects, camera maths) still running.

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

#include <cstdlib>

#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Image.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

namespace {

// One way to switch rendering off, by option or by environment variable, with the reason text the
// renderer must then report.
struct OffCase {
  const char* what;
  bool option;
  const char* env;
  const char* reason;
};

class RenderingOffTest : public korvo::test::EngineTest,
                         public ::testing::WithParamInterface<OffCase> {
 protected:
  // The variable belongs to the whole process, so leaving it set would reach tests that run later.
  // Unsetting a name that was never set does no harm.
  void TearDown() override { unsetenv("KORVO_RENDER_OFF"); }
};

TEST_P(RenderingOffTest, OneErrorLineThenFramesRunWithoutDrawing) {
  const OffCase& c = GetParam();
  {  // the renderer and the objects go before TearDown's reset
    if (c.env) setenv("KORVO_RENDER_OFF", c.env, 1);
    // The capture must open before the renderer is built, because the constructor's own error line
    // is what gets counted.
    engine::ConsoleCapture log;
    render::RendererOptions options{32, 32};
    options.forceUnavailable = c.option;
    render::Renderer renderer(options);
    EXPECT_FALSE(renderer.available());
    EXPECT_EQ(renderer.unavailableReason(), c.reason);
    const auto errors = log.Lines(engine::LogLevel::Error);
    // Fatal on purpose, since errors[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              std::string("Renderer: no usable EGL device (") + c.reason + "); rendering is off");

    // The scene, cameras and command buffers work on the CPU side; frames run and draw nothing.
    auto& cam = engine::SceneObject::Create("camera").AddComponent<render::Camera>();
    cam.orthographic = true;
    auto mesh = std::make_shared<render::Mesh>("m");
    const engine::Vector3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int32_t idx[3] = {0, 1, 2};
    mesh->SetVertices(p);
    mesh->SetTriangles(idx);
    auto mat = std::make_shared<render::Material>(
        renderer.shaders().Find(render::Renderer::kDefaultShader));
    auto cmd = std::make_shared<render::CommandBuffer>();
    cmd->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
    cam.AddCommandBuffer(render::CameraEvent::AfterScene, cmd);
    renderer.DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
    auto tex = std::make_shared<render::Texture2D>(4, 4);
    tex->SetPixel(1, 1, {9, 9, 9, 9});
    tex->Apply();
    mat->SetMainTexture(tex);
    // By now there is a direct draw, a command buffer on the camera and a changed texture, so each
    // frame has work it must pass over without drawing.
    for (int i = 0; i < 3; ++i) engine::Engine::Step(1.0f / 60);
    EXPECT_EQ(renderer.drawCount(), 0);
    EXPECT_EQ(cam.pixelWidth(), 32);  // the frame still gave the camera its screen
    // World x 0 lies on the camera's axis and lands at half of the 32 pixel width, which is 16.
    EXPECT_NEAR(cam.WorldToScreenPoint({0, 0, 1}).x, 16, 1e-4);

    render::Image img;
    // A capture with rendering off reports failure through its result and a log line, and does not
    // end the test.
    EXPECT_FALSE(renderer.CaptureScreen(img));
    EXPECT_TRUE(log.Contains("Renderer: cannot capture, rendering is off"));
  }
}

// The last argument names each case from its what text. gtest allows only letters, digits and
// underscores there, so what must stay a single word.
INSTANTIATE_TEST_SUITE_P(
    Switches, RenderingOffTest,
    ::testing::Values(OffCase{"option", true, nullptr, "disabled by the renderer options"},
                      OffCase{"environment", false, "1", "disabled by KORVO_RENDER_OFF"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
