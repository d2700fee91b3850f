#pragma once
// The sprite and atlas records of the HUD atlas registry (CAtlasMng). A sprite is a rectangle
// cut out of an atlas texture; an atlas names its texture and shader and says how the sprite
// rectangles are measured. Both are read from and written to the binary atlas file and its
// line-per-field text twin field by field, gated by the archive's version.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Math.h"

namespace render {
class Material;
class Texture;
}  // namespace render

namespace korvo {

class CSerialize;
class SerializeText;

struct UISpriteInfo {
  // Name a record has before it is read.
  static constexpr const char* kNewSpriteName = "Sprite";

  std::string name = kNewSpriteName;
  engine::Rect outer{0, 0, 1, 1};  // area in the atlas (pixels or texture coordinates)
  engine::Rect inner{0, 0, 1, 1};  // stretchable area, same units
  bool rotated = false;
  float paddingLeft = 0;
  float paddingRight = 0;
  float paddingTop = 0;
  float paddingBottom = 0;
  int32_t m_nNameID = 0;   // 1-based sprite id; 0 before ids are assigned
  int32_t m_nAtlasID = 0;  // 0 when the atlas is unknown
  std::string m_szAtlasName;

  bool hasPadding() const {
    return paddingLeft != 0 || paddingRight != 0 || paddingTop != 0 || paddingBottom != 0;
  }
  void Copy(const UISpriteInfo& source) { *this = source; }
  std::shared_ptr<UISpriteInfo> Clone() const { return std::make_shared<UISpriteInfo>(*this); }

  void Serailize(CSerialize& ar);
  void SerializeToTxt(SerializeText& ar);
};

class UITexAtlas {
 public:
  enum class Coordinates : int32_t { Pixels = 0, TexCoords = 1 };

  std::string m_szAtlasName = "Input name";
  std::string m_szTexName;
  std::string m_szShaderName;
  std::shared_ptr<render::Material> m_material;  // created by the mesh batches on first use
  std::shared_ptr<render::Texture> m_MainAlpha;  // set by the mesh batches
  int32_t m_nAtlasID = 0;
  Coordinates m_Coordinates = Coordinates::Pixels;
  int32_t m_PixelSize = 1;
  int32_t m_PMA = -1;  // premultiplied alpha: -1 not yet known, 0 no, 1 yes
  int32_t m_nTexWidth = 1;
  int32_t m_nTexHeight = 1;
  bool m_bCanLOD = false;

  int32_t texWidth() const { return m_nTexWidth; }
  int32_t texHeight() const { return m_nTexHeight; }
  Coordinates coordinates() const { return m_Coordinates; }
  void coordinates(Coordinates c) { m_Coordinates = c; }
  int32_t pixelSize() const { return m_PixelSize; }
  void pixelSize(int32_t size) { m_PixelSize = size; }

  // The material's main texture; null without a material.
  std::shared_ptr<render::Texture> mainTexture() const;
  // m_MainAlpha when set, else the main texture.
  std::shared_ptr<render::Texture> MainAlphaTexture() const;
  // Decided once from the material's shader name (contains "Premultiplied") and kept.
  bool premultipliedAlpha();

  // Width and height from the texture; 1 x 1 without one.
  void SetTextureSizeByTexture(const render::Texture* texture);
  // The same with the material's main texture; also takes the shader's name when there is one.
  void SetTextureSizeByMaterial(const render::Material* material);

  bool IsCanLOD() const { return m_bCanLOD; }
  void SetLODFlag(bool canLOD) { m_bCanLOD = canLOD; }

  // Coordinates mode, pixel size and premultiplied-alpha state.
  void CopyFromSetting(const UITexAtlas& other);
  // Names, pixel size, id, coordinates mode, texture size and LOD flag; the material, the alpha
  // texture and the premultiplied-alpha state stay.
  void AdjustAtlas(const UITexAtlas& other);

  void Serailize(CSerialize& ar);
  void SerializeToTxt(SerializeText& ar);
};

}  // namespace korvo
