#pragma once
// What the quads and mesh batches read of the sprite and atlas registry: a sprite's outer and
// inner rectangles and atlas id, an atlas's coordinate mode, texture size, names and the
// material and alpha texture the batches prepare on it. Lookups by 1-based id; null when
// unknown. The records stay owned by the table for the rest of the run.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace render {
class Material;
class Texture;
}  // namespace render

namespace korvo {

struct HUDSpriteRecord {
  std::string name;
  engine::Rect outer{0, 0, 1, 1};
  engine::Rect inner{0, 0, 1, 1};
  int m_nNameID = 0;
  int m_nAtlasID = 0;
};

struct HUDAtlasRecord {
  enum class Coordinates { Pixels = 0, TexCoords = 1 };

  std::string m_szAtlasName = "Input name";
  std::string m_szTexName;
  std::string m_szShaderName;
  std::shared_ptr<render::Material> m_material;
  std::shared_ptr<render::Texture> m_MainAlpha;
  int m_nAtlasID = 0;
  Coordinates m_Coordinates = Coordinates::Pixels;
  int m_nTexWidth = 1;
  int m_nTexHeight = 1;

  int texWidth() const { return m_nTexWidth; }
  int texHeight() const { return m_nTexHeight; }
  std::shared_ptr<render::Texture> mainTexture() const;
  std::shared_ptr<render::Texture> MainAlphaTexture() const;
};

// The records the HUD draws from, by id. Installed for the context by its owner (the loader of
// the atlas file, or a test); none installed reads as an empty registry.
class HUDAtlasTable {
 public:
  std::vector<std::unique_ptr<HUDSpriteRecord>> sprites;  // slot = id - 1; null slots allowed
  std::vector<std::unique_ptr<HUDAtlasRecord>> atlases;

  static void Install(HUDAtlasTable* table);

  static HUDSpriteRecord* GetSpriteByID(int id);
  static HUDAtlasRecord* GetAtlasByID(int id);
  static int AtlasCount();
};

}  // namespace korvo
