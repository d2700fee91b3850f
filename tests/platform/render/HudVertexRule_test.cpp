// The HUD vertex layout drawn by a small shader of the HUD's rule: position is the world
// anchor, uv0 the texture coordinates, uv1 the offset in HUD pixels (x right, y up), colour
// RGBA8; the offset is scaled so a quad has its authored pixel size at the reference depth and
// shrinks with perspective beyond it. Blending on, no depth, no culling, index order.

#include "platform/render/CommandBuffer.h"
#include "tests/platform/render/RenderFixture.h"

namespace render_test {
namespace {

using render::Image;

constexpr const char* kHudVertex = R"(
uniform float _RefDepth;
uniform float _ReverseY;
out vec2 vUV;
out vec4 vColor;
void main() {
  vec4 clip = uViewProj * vec4(aPosition, 1.0);
  clip.xy += aUV1 * (2.0 / uScreenSize) * _RefDepth * vec2(1.0, _ReverseY);
  gl_Position = clip;
  vUV = aUV0;
  vColor = aColor;
}
)";
constexpr const char* kHudFragment = R"(
uniform sampler2D _MainTex;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vUV) * vColor; }
)";

class HudVertexRuleTest : public RenderFixture {
 protected:
  static constexpr int kW = 128, kH = 96;

  // An outlined glyph as the HUD builds it: the shadow quad first, the glyph after it, in one
  // mesh, all four corners of both at the same anchor.
  static void FillGlyph(render::Mesh& mesh, Vector3 anchor) {
    const Vector2 corners[4] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    std::vector<Vector3> pos(8, anchor);
    std::vector<Vector2> offset, uv;
    std::vector<Color32> colour;
    for (int q = 0; q < 2; ++q)
      for (Vector2 c : corners) {
        offset.push_back(q == 0 ? Vector2{c.x + 1, c.y - 1} : c);  // shadow: 1 px right, down
        uv.push_back({0.5f, 0.5f});
        colour.push_back(q == 0 ? Color32{0, 0, 0, 255} : Color32{255, 255, 255, 255});
      }
    const int32_t idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    mesh.SetVertices(pos);
    mesh.SetUVs(0, uv);
    mesh.SetUVs(1, offset);
    mesh.SetColors(colour);
    mesh.SetTriangles(idx);
  }
};

TEST_F(HudVertexRuleTest, QuadsKeepTheirPixelSizeAtTheReferenceDepthAndShrinkBeyond) {
  renderer->SetScreenSize(kW, kH);
  renderer->shaders().Register("Test/HUDRule", {kHudVertex, kHudFragment});
  auto mat = std::make_shared<render::Material>(renderer->shaders().Find("Test/HUDRule"));
  mat->SetFloat("_RefDepth", 5);
  auto& camObj = engine::SceneObject::Create("hud camera");
  auto& cam = camObj.AddComponent<render::Camera>();
  cam.backgroundColor = {0, 0, 1, 1};
  auto mesh = std::make_shared<render::Mesh>("hud_mesh");
  mesh->MarkDynamic();
  auto cmd = std::make_shared<render::CommandBuffer>();
  cmd->DrawMesh(mesh, engine::Matrix4x4::identity(), mat);
  cam.AddCommandBuffer(render::CameraEvent::AfterEffects, cmd);

  struct Case {
    const char* what;
    float depth, reverseY;
    int width, height;  // of the glyph, in pixels
    bool above;         // the glyph extends up from the anchor
  } cases[] = {
      {"at the reference depth", 5, 1, 20, 10, true},
      {"twice as far", 10, 1, 10, 5, true},
      {"reversed y", 5, -1, 20, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillGlyph(*mesh, {0, 0, c.depth});  // the screen centre
    mat->SetFloat("_ReverseY", c.reverseY);
    Image img = Frame();
    EXPECT_TRUE(
        img.WritePng(OutputPath(std::string("hud_rule_") + (c.reverseY < 0 ? "reversed" : "up") +
                                "_" + std::to_string(int(c.depth)) + ".png")));
    const render::PixelBounds glyph =
        img.BoundsWhere([](Color32 p) { return p.r > 200 && p.g > 200 && p.b > 200; });
    EXPECT_EQ(glyph.width(), c.width);
    EXPECT_EQ(glyph.height(), c.height);
    EXPECT_EQ(glyph.xMin, kW / 2);
    // Rows grow down: a glyph above the anchor ends at the centre row.
    EXPECT_EQ(c.above ? glyph.yMax : glyph.yMin, c.above ? kH / 2 - 1 : kH / 2);
    // The shadow drawn first shows only where the glyph does not cover it.
    const render::PixelBounds shadow =
        img.BoundsWhere([](Color32 p) { return p.r < 30 && p.g < 30 && p.b < 30; });
    EXPECT_FALSE(shadow.empty());
    if (c.depth == 5) {
      EXPECT_EQ(shadow.xMax, glyph.xMax + 1);  // 1 px there, less beyond
    }
    EXPECT_PIXEL(img, glyph.xMin + 2, (glyph.yMin + glyph.yMax) / 2, Color32(255, 255, 255, 255));
  }
}

}  // namespace
}  // namespace render_test
