// The batches of one owner: which meshes are in use and when the owner must re-record, and a
// real frame through the GL path (EGL on llvmpipe) of sprite quads and glyph quads with their
// shadows, checked by pixels. PNGs go to <build>/hud-out/.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "hud/base/HUDTitleBase.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDRender.h"
#include "hud/mesh/HUDShaders.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Image.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/text/Font.h"
#include "tests/hud/mesh/HudFixture.h"

namespace korvo::test {
namespace {

using engine::Color32;
using engine::Vector3;

constexpr int kW = 160, kH = 120;
constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

bool Near(Color32 a, Color32 b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

std::string OutputPath(const std::string& file) {
  const auto dir = std::filesystem::path(KORVO_BINARY_DIR) / "hud-out";
  std::filesystem::create_directories(dir);
  return (dir / file).string();
}

class HUDRenderTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    HUDMesh::s_fCameraScaleX() = HUDMesh::s_fCameraScaleY() = 1;
  }

  // The atlas image: the icon red, the bar green, the white square white; alpha from its alpha
  // image (alpha in every channel), opaque but for the bar's right half.
  void PrepareAtlas() {
    render::Renderer& r = render::Renderer::Current();
    ASSERT_TRUE(r.available()) << r.unavailableReason();
    r.SetScreenSize(kW, kH);
    auto main = std::make_shared<render::Texture2D>(64, 64);
    auto alpha = std::make_shared<render::Texture2D>(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        Color32 c{0, 0, 0, 255};
        if (x < 16 && y < 8) c = kRed;
        if (x >= 16 && x < 36 && y < 10) c = kGreen;
        if (x >= 40 && x < 42 && y >= 40 && y < 42) c = {255, 255, 255, 255};
        main->SetPixel(x, y, c);
        const uint8_t a = (x >= 26 && x < 36 && y < 10) ? 0 : 255;
        alpha->SetPixel(x, y, {a, a, a, a});
      }
    main->filterMode = alpha->filterMode = render::FilterMode::Point;
    main->Apply();
    alpha->Apply();
    UITexAtlas& a = atlas();
    a.m_material = std::make_shared<render::Material>(FindHUDShader(kAtlasMainAlphaShader));
    a.m_material->SetMainTexture(main);
    a.m_MainAlpha = alpha;
  }

  // A perspective camera at the origin looking along +z, drawing `cmd` after its scene.
  render::Camera& Camera(std::shared_ptr<render::CommandBuffer> cmd) {
    auto& o = engine::SceneObject::Create("camera");
    o.SetTag("MainCamera");
    auto& cam = o.AddComponent<render::Camera>();
    cam.backgroundColor = {0, 0, 1, 1};
    cam.AddCommandBuffer(render::CameraEvent::AfterEffects, std::move(cmd));
    return cam;
  }

  static HUDVertex* Sprite(HUDRender& r, int spriteID, Vector3 anchor, float x, float y, int w = 0,
                           int h = 0) {
    HUDVertex* v = HUDVertex::QueryVertex();
    v->SpriteID = spriteID;
    v->WorldPos = anchor;
    v->Offset = {x, y};
    v->Move = {0, 0};
    v->InitSprite(w, h);
    HUDMesh* mesh = r.QueryMesh(v->AtlasID);
    mesh->PushHUDVertex(v);
    v->hudMesh = mesh;
    return v;
  }

  static render::Image Frame() {
    engine::Engine::Step(1.0f / 60);
    render::Image img;
    EXPECT_TRUE(render::Renderer::Current().CaptureScreen(img));
    return img;
  }
};

TEST_F(HUDRenderTest, EmptiedMeshesLeaveTheDrawnSetAndComeBackBound) {
  HUDRender r;
  HUDVertex* v = Quad({}, 1, 4, 4);
  HUDMesh* mesh = r.QueryMesh(1);
  EXPECT_TRUE(r.m_bMeshDirty);
  EXPECT_EQ(r.QueryMesh(1), mesh);
  mesh->PushHUDVertex(v);
  v->hudMesh = mesh;
  EXPECT_TRUE(mesh->m_bQueryTexture);
  r.FillMesh();
  r.OnCacelRender();

  mesh->EraseHUDVertex(v);
  r.FillMesh();
  EXPECT_TRUE(r.m_bMeshDirty);
  EXPECT_EQ(r.m_ValidList.size, 0);
  EXPECT_FALSE(mesh->m_bQueryTexture);
  r.OnCacelRender();

  // The kept mesh is reused and binds its textures again on its next quad.
  EXPECT_EQ(r.QueryMesh(1), mesh);
  EXPECT_TRUE(r.m_bMeshDirty);
  EXPECT_EQ(r.m_MeshList.size, 1);
  mesh->PushHUDVertex(v);
  EXPECT_TRUE(mesh->m_bQueryTexture);
  r.FillMesh();
  EXPECT_EQ(r.m_ValidList.size, 1);

  // Quads of an unknown sprite have a mesh of their own that binds no texture.
  HUDMesh* unknown = r.QueryMesh(-1);
  EXPECT_NE(unknown, mesh);
  EXPECT_EQ(unknown->m_mat->GetTexture("_MainTex"), nullptr);
}

TEST_F(HUDRenderTest, SpritesAndShadowedGlyphsDrawAtTheirAnchorsFontLast) {
  PrepareAtlas();
  text::Font* font = HUDTitleBase::GetHUDTitleFont();
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(font->RequestCharactersInTexture("H", 24));
  text::GlyphRecord g;
  ASSERT_TRUE(font->GetCharacterInfo(U'H', g, 24));

  HUDRender r;
  auto cmd = std::make_shared<render::CommandBuffer>("hud");
  render::Camera& cam = Camera(cmd);
  const Vector3 centre{0, 0, 6.5f};  // at the reference depth: quads keep their pixel size

  // Left of the centre: the icon (16 x 8, red), the bar at 20 x 10 whose right half is
  // transparent through the alpha image; a glyph pushed into the font mesh first still lies
  // over the sprites, since the font mesh draws last.
  HUDVertex* glyph = HUDVertex::QueryVertex();
  glyph->WorldPos = centre;
  glyph->Offset = {-70, 20};
  glyph->Move = {0, 0};
  glyph->InitChar(g);
  glyph->clrRD = glyph->clrRU = glyph->clrLU = glyph->clrLD = {255, 255, 255, 255};
  HUDMesh* fontMesh = r.FontMesh(HUDTitleBase::GetHUDTitleFont());
  HUDVertex* shadow = HUDVertex::QueryVertex();
  shadow->WorldPos = centre;
  shadow->Offset = glyph->Offset;
  shadow->InitChar(g);
  shadow->Move = {3, -3};
  shadow->clrRD = shadow->clrRU = shadow->clrLU = shadow->clrLD = {0, 0, 0, 255};
  fontMesh->PushHUDVertex(shadow);  // shadow before its glyph
  fontMesh->PushHUDVertex(glyph);
  Sprite(r, kIcon, centre, -70, 20, 40, 30);  // under the glyph
  Sprite(r, kIcon, centre, 0, 0);
  Sprite(r, kBar, centre, -40, -30);
  r.FillMesh();
  ASSERT_TRUE(r.m_bMeshDirty);
  r.RenderTo(*cmd);
  ASSERT_EQ(cmd->size(), 2);
  EXPECT_EQ(cmd->commands()[1].mesh, fontMesh->m_Mesh);

  render::Image img = Frame();
  EXPECT_TRUE(img.WritePng(OutputPath("hud_mesh_sprites_glyphs.png")));
  const int cx = kW / 2, cy = kH / 2;  // image rows grow down; HUD y grows up

  // The icon at the anchor: 16 x 8 from the centre up and right.
  const render::PixelBounds icon = img.BoundsWhere([&](Color32 p) { return Near(p, kRed); });
  EXPECT_FALSE(icon.empty());
  const render::PixelBounds rightIcon = [&] {
    render::Image crop(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = cx - 5; x < kW; ++x) crop.Set(x, y, img.At(x, y));
    return crop.BoundsWhere([&](Color32 p) { return Near(p, kRed); });
  }();
  EXPECT_EQ(rightIcon.xMin, cx);
  EXPECT_EQ(rightIcon.width(), 16);
  EXPECT_EQ(rightIcon.yMax, cy - 1);
  EXPECT_EQ(rightIcon.height(), 8);

  // The bar: green left half, the background through its transparent right half.
  EXPECT_PRED2(Near, img.At(cx - 40 + 5, cy + 30 - 5), kGreen);
  EXPECT_PRED2(Near, img.At(cx - 40 + 15, cy + 30 - 5), kBlue);

  // The glyph: white ink over the red icon it was pushed before, its shadow 3 px right and
  // down showing beside it.
  const render::PixelBounds ink =
      img.BoundsWhere([](Color32 p) { return p.r > 200 && p.g > 200 && p.b > 200; });
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.xMin, cx - 70 + g.minX - 1);
  EXPECT_LE(ink.xMax, cx - 70 + g.maxX);
  EXPECT_EQ(ink.height(), g.maxY - g.minY);
  const render::PixelBounds shade =
      img.BoundsWhere([](Color32 p) { return p.r < 40 && p.g < 40 && p.b < 40; });
  ASSERT_FALSE(shade.empty());
  EXPECT_EQ(shade.xMax, ink.xMax + 3);
  EXPECT_EQ(shade.yMax, ink.yMax + 3);
  EXPECT_GT(ink.count, 30);  // solid strokes, not just a fringe over the red

  // Moving the anchor needs only a rebuild; the recorded buffer draws the new contents.
  for (int i = 0; i < r.m_ValidList.size; ++i) {
    HUDMesh* mesh = r.m_ValidList[i];
    for (int q = 0; q < mesh->SpriteNumb(); ++q) mesh->m_SpriteVertex[q]->WorldPos = {0, 0, 13};
    mesh->VertexDirty();
  }
  r.FillMesh();
  EXPECT_FALSE(r.m_bMeshDirty);
  img = Frame();
  EXPECT_TRUE(img.WritePng(OutputPath("hud_mesh_twice_as_far.png")));
  const render::PixelBounds farIcon = img.BoundsWhere([&](Color32 p) { return Near(p, kRed); });
  EXPECT_LT(farIcon.width(), icon.width());
  (void)cam;
}

// Quads on shared anchors are placed by the GPU from the mesh's anchor table: after the anchors
// move (a table entry in the table's second row included, at other camera scales than 1, with an
// anchor scale and a shadow move) the frame is the one that quads of their own, written by the
// CPU at the anchors' new places, draw; and the move sends no vertex.
TEST_F(HUDRenderTest, AnchoredQuadsDrawWhereQuadsOfTheirOwnAtTheirAnchorsDo) {
  PrepareAtlas();
  HUDMesh::s_fCameraScaleX() = 0.5f;
  HUDMesh::s_fCameraScaleY() = 0.75f;
  auto cmd = std::make_shared<render::CommandBuffer>("hud");
  render::Camera& cam = Camera(cmd);

  // Entry k is anchor k: all but the first and the last lie far off screen.
  constexpr int kAnchors = kHUDAnchorRowTexels + 76;
  std::vector<HUDAnchor> anchors(kAnchors, HUDAnchor{{100, 0, 6.5f}, 1});
  anchors.front() = {{-1, 0.5f, 6.5f}, 1};
  anchors.back() = {{1, -0.5f, 7}, 1};
  struct Piece {
    int anchor, sprite;
    float x, y;
    engine::Vector2 move;
  };
  const Piece pieces[] = {{0, kIcon, -10, 4, {0, 0}},
                          {kAnchors - 1, kWhite, -6, -20, {3, -3}},  // a shadow, then its face
                          {kAnchors - 1, kWhite, -6, -20, {0, 0}},
                          {kAnchors - 1, kBar, 4, 6, {0, 0}}};
  auto push = [&](HUDRender& r, const Piece& p, bool anchored) {
    HUDVertex* v = Sprite(r, p.sprite, anchors[static_cast<size_t>(p.anchor)].WorldPos, p.x, p.y,
                          p.sprite == kWhite ? 12 : 0, p.sprite == kWhite ? 8 : 0);
    v->Scale = anchors[static_cast<size_t>(p.anchor)].Scale;
    v->Move = p.move;
    if (anchored) v->anchor = &anchors[static_cast<size_t>(p.anchor)];
    if (p.sprite == kWhite && p.move.x != 0)
      v->clrRD = v->clrRU = v->clrLU = v->clrLD = {0, 0, 0, 255};
  };
  HUDRender moved;
  push(moved, pieces[0], true);
  for (int k = 1; k + 1 < kAnchors; ++k) push(moved, {k, kWhite, 0, 0, {0, 0}}, true);
  Sprite(moved, kIcon, {0.2f, 0.1f, 6.5f}, 30, -30);  // a quad of its own among them
  for (int i = 1; i < 4; ++i) push(moved, pieces[i], true);
  moved.FillMesh();
  moved.RenderTo(*cmd);
  ASSERT_EQ(moved.m_ValidList.size, 1);
  HUDMesh& mesh = *moved.m_ValidList[0];
  ASSERT_EQ(mesh.mAnchorEntries.size, kAnchors);
  Frame();

  anchors.front() = {{-0.8f, 0.4f, 8}, 1};
  anchors.back() = {{0.9f, -0.3f, 9}, 1.5f};
  const uint64_t version = mesh.m_Mesh->version();
  moved.AnchorsMoved();
  moved.FillMesh();
  EXPECT_FALSE(moved.m_bMeshDirty);
  EXPECT_EQ(mesh.m_Mesh->version(), version);  // no vertex channel changed
  const render::Image got = Frame();
  EXPECT_TRUE(got.WritePng(OutputPath("hud_mesh_anchored_moved.png")));

  HUDRender own;
  push(own, pieces[0], false);
  Sprite(own, kIcon, {0.2f, 0.1f, 6.5f}, 30, -30);
  for (int i = 1; i < 4; ++i) push(own, pieces[i], false);
  own.FillMesh();
  cmd->Clear();
  own.RenderTo(*cmd);
  const render::Image want = Frame();
  EXPECT_TRUE(want.WritePng(OutputPath("hud_mesh_own_at_anchors.png")));
  int differ = 0, drawn = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Color32 a = got.At(x, y), b = want.At(x, y);
      differ += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
      drawn += !Near(b, kBlue);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(drawn, 150);  // both anchors' pieces are on screen
  (void)cam;
}

}  // namespace
}  // namespace korvo::test
