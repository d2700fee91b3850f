// Which textures an atlas mesh binds: the HUD's two shared atlas textures from the package,
// loaded into the atlas's own material once; an atlas whose own texture the package holds gets
// that texture and its alpha image instead.
#include <gtest/gtest.h>

#include <string>

#include "core/GameResource.h"
#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "platform/assets/AssetSystem.h"
#include "platform/render/Image.h"
#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture.h"
#include "tests/hud/mesh/HudFixture.h"
#include "tests/platform/assets/AssetTestSupport.h"

namespace korvo::test {
namespace {

class HUDAtlasTextureTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    content_ = dir_.path() / "content";
    WritePng("ui_main.png", 8, {255, 0, 0, 255});
    WritePng("ui_main_alpha.png", 8, {255, 255, 255, 255});
    WritePng("ui_extra.png", 4, {0, 255, 0, 255});
    WritePng("ui_extra_alpha.png", 4, {128, 128, 128, 128});
    WritePng("ui_solo.png", 2, {0, 0, 255, 255});  // an own image without an alpha image
    assets::AssetSystem::Initialize();
    assets::Package* package = assets::AssetSystem::CreatePackage("Main");
    auto init = package->InitializeAsync(assets::EditorSimulateParameters{content_});
    init->WaitForAsyncComplete();
    ASSERT_EQ(init->Status(), assets::OperationStatus::Succeed) << init->Error();
  }

  void WritePng(const std::string& name, int size, engine::Color32 colour) {
    render::Image img(size, size, colour);
    assets::test::WriteFile(
        content_ / (std::string(GameResource::kResRoot) + "Other/HUD/Atlas/" + name),
        img.EncodePng().value());
  }

  static UITexAtlas& AddAtlas(const std::string& key, const std::string& tex) {
    auto a = std::make_shared<UITexAtlas>();
    a->m_szAtlasName = key;
    a->m_szTexName = tex;
    a->m_szShaderName = "Unlit/Transparent Colored MainAlpha";
    registry().m_TexAtlas->Set(key, a);
    registry().MakeSpriteAtlasID();
    return *a;
  }

  static render::Texture2D* Tex(const std::shared_ptr<render::Texture>& t) {
    return dynamic_cast<render::Texture2D*>(t.get());
  }

  assets::test::TempDir dir_;
  std::filesystem::path content_;
};

TEST_F(HUDAtlasTextureTest, OneAtlasDrawsFromTheHudAtlasTextures) {
  atlas().m_szTexName = "whatever";  // one atlas: the name plays no part
  HUDMesh mesh;
  mesh.SetAtlasID(1);
  EXPECT_TRUE(mesh.m_mat->IsKeywordEnabled("MAIN_ALPHA_ON"));
  EXPECT_EQ(mesh.m_mat->shader()->name(), "Unlit/HUDSprite");
  const UITexAtlas& a = atlas();
  ASSERT_NE(a.m_material, nullptr);
  EXPECT_EQ(a.m_material->name(), "ui_main");
  EXPECT_EQ(a.m_material->shader()->name(), "Unlit/Transparent Colored MainAlpha");
  ASSERT_NE(Tex(a.mainTexture()), nullptr);
  EXPECT_EQ(a.mainTexture()->name(), "HUD/Atlas/ui_main.png");
  EXPECT_EQ(Tex(a.mainTexture())->GetPixel(1, 1), (engine::Color32{255, 0, 0, 255}));
  EXPECT_EQ(a.m_MainAlpha->name(), "HUD/Atlas/ui_main_alpha.png");
  EXPECT_EQ(a.m_material->GetTexture("_MainAlpha"), a.m_MainAlpha);
  // The mesh material samples the atlas's textures.
  EXPECT_EQ(mesh.m_mat->mainTexture(), a.mainTexture());
  EXPECT_EQ(mesh.m_mat->GetTexture("_MainAlpha"), a.m_MainAlpha);
  EXPECT_EQ(mesh.m_mat->GetFloat("_ReverseY"), 1);

  // A second mesh of the same atlas finds it prepared and loads nothing again.
  const auto main = a.mainTexture();
  HUDMesh other;
  other.SetAtlasID(1);
  EXPECT_EQ(atlas().mainTexture(), main);
}

TEST_F(HUDAtlasTextureTest, AFurtherAtlasWithItsOwnTextureNameGetsThatTexture) {
  AddAtlas("extra", "ui_extra");
  AddAtlas("same", "HUD/Atlas/ui_main.png");
  const int extra = registry().AtlasNameToID("extra"), same = registry().AtlasNameToID("same");
  HUDMesh a, b, c;
  a.SetAtlasID(1);
  b.SetAtlasID(extra);
  c.SetAtlasID(same);
  EXPECT_EQ(atlas(1).mainTexture()->name(), "HUD/Atlas/ui_main.png");
  EXPECT_EQ(atlas(extra).mainTexture()->name(), "HUD/Atlas/ui_extra.png");
  EXPECT_EQ(Tex(atlas(extra).mainTexture())->GetPixel(0, 0), (engine::Color32{0, 255, 0, 255}));
  EXPECT_EQ(atlas(extra).m_MainAlpha->name(), "HUD/Atlas/ui_extra_alpha.png");
  EXPECT_EQ(b.m_mat->mainTexture(), atlas(extra).mainTexture());
  EXPECT_EQ(atlas(same).mainTexture()->name(), "HUD/Atlas/ui_main.png");
}

TEST_F(HUDAtlasTextureTest, AnAtlasWithoutItsOwnImageDrawsFromTheSharedTextures) {
  AddAtlas("lost", "ui_lost");
  AddAtlas("solo", "ui_solo");
  const int lost = registry().AtlasNameToID("lost"), solo = registry().AtlasNameToID("solo");
  HUDMesh mesh, soloMesh;
  mesh.SetAtlasID(lost);
  soloMesh.SetAtlasID(solo);
  EXPECT_EQ(atlas(lost).mainTexture()->name(), "HUD/Atlas/ui_main.png");
  EXPECT_EQ(Tex(atlas(lost).mainTexture())->GetPixel(1, 1), (engine::Color32{255, 0, 0, 255}));
  EXPECT_EQ(atlas(lost).m_MainAlpha->name(), "HUD/Atlas/ui_main_alpha.png");
  EXPECT_EQ(mesh.m_mat->mainTexture(), atlas(lost).mainTexture());
  // The own image is its own alpha, never the shared alpha cut for another layout.
  EXPECT_EQ(atlas(solo).mainTexture()->name(), "HUD/Atlas/ui_solo.png");
  EXPECT_EQ(atlas(solo).m_MainAlpha, nullptr);
  EXPECT_EQ(soloMesh.m_mat->GetTexture("_MainAlpha"), atlas(solo).mainTexture());
  // An atlas id the registry does not know binds nothing.
  HUDMesh unknown;
  unknown.SetAtlasID(42);
  EXPECT_TRUE(unknown.m_bQueryTexture);
  EXPECT_EQ(unknown.m_mat->mainTexture(), nullptr);
}

}  // namespace
}  // namespace korvo::test
