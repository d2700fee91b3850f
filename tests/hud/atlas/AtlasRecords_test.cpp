/*
 * Checks the plain record types of the HUD atlas without loading any asset: materials are built in
 * memory with an empty shader source. The first test follows what an atlas derives from its
 * material, the second which fields each kind of copy carries over.
 */
#include "hud/atlas/AtlasRecords.h"

#include <gtest/gtest.h>

#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture.h"

namespace korvo {
namespace {

// A width of 0 leaves the material without a main texture, which the size fallback below needs.
std::shared_ptr<render::Material> MaterialWith(const char* shader, int w, int h) {
  auto m = std::make_shared<render::Material>(
      std::make_shared<render::Shader>(shader, render::ShaderSource{}));
  if (w > 0) m->SetMainTexture(std::make_shared<render::Texture2D>(w, h));
  return m;
}

TEST(AtlasRecordsTest, TexturesAndPremultipliedAlphaComeFromTheMaterial) {
  UITexAtlas atlas;
  EXPECT_EQ(atlas.mainTexture(), nullptr);
  EXPECT_EQ(atlas.MainAlphaTexture(), nullptr);
  EXPECT_FALSE(atlas.premultipliedAlpha());  // decided without a material: no
  EXPECT_EQ(atlas.m_PMA, 0);

  UITexAtlas pma;
  pma.m_material = MaterialWith("Unlit/Premultiplied Colored", 64, 32);
  EXPECT_TRUE(pma.premultipliedAlpha());
  pma.m_material = MaterialWith("Unlit/HUDSprite", 64, 32);
  EXPECT_TRUE(pma.premultipliedAlpha());  // decided once and kept
  // With no alpha texture set, the main texture stands in for it.
  EXPECT_EQ(pma.MainAlphaTexture(), pma.mainTexture());
  auto alpha = std::make_shared<render::Texture2D>(64, 32);
  pma.m_MainAlpha = alpha;
  EXPECT_EQ(pma.MainAlphaTexture(), alpha);

  pma.SetTextureSizeByMaterial(pma.m_material.get());
  EXPECT_EQ(pma.texWidth(), 64);
  EXPECT_EQ(pma.texHeight(), 32);
  EXPECT_EQ(pma.m_szShaderName, "Unlit/HUDSprite");
  // Without a texture the width becomes 1 rather than keeping the earlier 64, while the shader
  // name is still taken.
  pma.SetTextureSizeByMaterial(MaterialWith("Other", 0, 0).get());
  EXPECT_EQ(pma.texWidth(), 1);
  EXPECT_EQ(pma.m_szShaderName, "Other");
  pma.SetTextureSizeByTexture(nullptr);
  EXPECT_EQ(pma.texHeight(), 1);
}

TEST(AtlasRecordsTest, CopiesTakeTheirFieldsOnly) {
  // The source fields are given recognisable values, so a field that was not copied shows up as
  // its default.
  UITexAtlas from;
  from.m_szAtlasName = "a";
  from.m_szTexName = "t";
  from.m_szShaderName = "s";
  from.m_nAtlasID = 4;
  from.m_Coordinates = UITexAtlas::Coordinates::TexCoords;
  from.m_PixelSize = 2;
  from.m_PMA = 1;
  from.m_nTexWidth = 8;
  from.m_nTexHeight = 9;
  from.m_bCanLOD = true;
  from.m_material = MaterialWith("x", 2, 2);

  UITexAtlas adjusted;
  adjusted.AdjustAtlas(from);
  EXPECT_EQ(adjusted.m_szAtlasName, "a");
  EXPECT_EQ(adjusted.m_szShaderName, "s");
  EXPECT_EQ(adjusted.m_nAtlasID, 4);
  EXPECT_EQ(adjusted.m_nTexHeight, 9);
  EXPECT_TRUE(adjusted.IsCanLOD());
  // The source holds 1, so -1 proves that AdjustAtlas leaves this field alone, whereas
  // CopyFromSetting below takes it.
  EXPECT_EQ(adjusted.m_PMA, -1);  // stays
  EXPECT_EQ(adjusted.m_material, nullptr);

  UITexAtlas setting;
  setting.CopyFromSetting(from);
  EXPECT_EQ(setting.coordinates(), UITexAtlas::Coordinates::TexCoords);
  EXPECT_EQ(setting.pixelSize(), 2);
  EXPECT_EQ(setting.m_PMA, 1);
  // The source name is "a", so this copy doesn't take the name.
  EXPECT_EQ(setting.m_szAtlasName, "Input name");

  UISpriteInfo sprite;
  EXPECT_FALSE(sprite.hasPadding());
  EXPECT_EQ(sprite.outer, engine::Rect(0, 0, 1, 1));
  sprite.name = "n";
  // Set before cloning, so the clone must carry the padding too.
  sprite.paddingTop = 1;
  auto clone = sprite.Clone();
  EXPECT_EQ(clone->name, "n");
  EXPECT_TRUE(clone->hasPadding());
}

}  // namespace
}  // namespace korvo
