/*
 * Moves sprite and atlas records through an archive one field at a time, with the same calls
 * serving both reading and writing. The binary form passes no field names, so the order of the
 * calls is the file layout; the text form keeps the same order and adds a label to each value.
 * Newer fields sit behind version checks, so the archive's version has to be set before a record
 * is passed in. The material, the alpha texture and the premultiplied-alpha state are not stored.
 * The remaining methods derive texture, size and shader details from the material or copy settings
 * between atlases.
 */
#include "hud/atlas/AtlasRecords.h"

#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture.h"
#include "serialization/CSerialize.h"
#include "serialization/SerializeText.h"

namespace korvo {

void UISpriteInfo::Serailize(CSerialize& ar) {
  ar.ReadWriteValue(name);
  ar.ReadWriteValue(outer);
  ar.ReadWriteValue(inner);
  ar.ReadWriteValue(rotated);
  ar.ReadWriteValue(paddingLeft);
  ar.ReadWriteValue(paddingRight);
  ar.ReadWriteValue(paddingTop);
  ar.ReadWriteValue(paddingBottom);
  ar.ReadWriteValue(m_szAtlasName);
  // Version 0 data has no ids, so a fresh record keeps 0 and CAtlasMng::MakeSpriteAtlasID gives it
  // one.
  if (ar.GetVersion() >= 1) {
    ar.ReadWriteValue(m_nNameID);
    ar.ReadWriteValue(m_nAtlasID);
  }
}

// Labels are part of the text format and differ from some member names, such as "AtlasName" for
// m_szAtlasName, so renaming a member must not change its label.
void UISpriteInfo::SerializeToTxt(SerializeText& ar) {
  ar.ReadWriteValue("name", name);
  ar.ReadWriteValue("outer", outer);
  ar.ReadWriteValue("inner", inner);
  ar.ReadWriteValue("rotated", rotated);
  ar.ReadWriteValue("paddingLeft", paddingLeft);
  ar.ReadWriteValue("paddingRight", paddingRight);
  ar.ReadWriteValue("paddingTop", paddingTop);
  ar.ReadWriteValue("paddingBottom", paddingBottom);
  ar.ReadWriteValue("AtlasName", m_szAtlasName);
  if (ar.GetVersion() >= 1) {
    ar.ReadWriteValue("NameID", m_nNameID);
    ar.ReadWriteValue("AtlasID", m_nAtlasID);
  }
}

std::shared_ptr<render::Texture> UITexAtlas::mainTexture() const {
  return m_material ? m_material->mainTexture() : nullptr;
}

std::shared_ptr<render::Texture> UITexAtlas::MainAlphaTexture() const {
  return m_MainAlpha ? m_MainAlpha : mainTexture();
}

bool UITexAtlas::premultipliedAlpha() {
  // The answer is stored on the first call, even when there is no material yet, in which case it
  // is 0. Later material changes do not alter it; only writing m_PMA does, as CopyFromSetting
  // does.
  if (m_PMA == -1) {
    bool pma = m_material && m_material->shader() &&
               m_material->shader()->name().find("Premultiplied") != std::string::npos;
    m_PMA = pma ? 1 : 0;
  }
  return m_PMA == 1;
}

void UITexAtlas::SetTextureSizeByTexture(const render::Texture* texture) {
  m_nTexWidth = texture ? texture->width() : 1;
  m_nTexHeight = texture ? texture->height() : 1;
}

void UITexAtlas::SetTextureSizeByMaterial(const render::Material* material) {
  std::shared_ptr<render::Texture> main = material ? material->mainTexture() : nullptr;
  // Without a material or main texture this passes null, which gives a size of 1 x 1. The shader
  // name, by contrast, keeps its old value when there is no shader.
  SetTextureSizeByTexture(main.get());
  if (material && material->shader()) m_szShaderName = material->shader()->name();
}

void UITexAtlas::CopyFromSetting(const UITexAtlas& other) {
  m_Coordinates = other.m_Coordinates;
  m_PixelSize = other.m_PixelSize;
  m_PMA = other.m_PMA;
}

void UITexAtlas::AdjustAtlas(const UITexAtlas& other) {
  m_szAtlasName = other.m_szAtlasName;
  m_szTexName = other.m_szTexName;
  m_szShaderName = other.m_szShaderName;
  m_PixelSize = other.m_PixelSize;
  // Only the field is copied; the registry's id table is not updated here.
  m_nAtlasID = other.m_nAtlasID;
  m_Coordinates = other.m_Coordinates;
  m_nTexWidth = other.m_nTexWidth;
  m_nTexHeight = other.m_nTexHeight;
  m_bCanLOD = other.m_bCanLOD;
}

namespace {
// The file holds the mode as an int32: 0 is Pixels, anything else TexCoords (written as 1).
template <class Ar, class... Name>
void ReadWriteCoordinates(Ar& ar, UITexAtlas::Coordinates& mode, Name... name) {
  int32_t value = mode == UITexAtlas::Coordinates::Pixels ? 0 : 1;
  // The name pack is empty for the binary archive and holds one label for the text archive. When
  // writing, value comes back unchanged; when reading, a stored 7 becomes TexCoords and is written
  // as 1 next time.
  ar.ReadWriteValue(name..., value);
  mode = value == 0 ? UITexAtlas::Coordinates::Pixels : UITexAtlas::Coordinates::TexCoords;
}
}  // namespace

void UITexAtlas::Serailize(CSerialize& ar) {
  ar.ReadWriteValue(m_szAtlasName);
  ar.ReadWriteValue(m_szTexName);
  ReadWriteCoordinates(ar, m_Coordinates);
  ar.ReadWriteValue(m_PixelSize);
  ar.ReadWriteValue(m_nTexWidth);
  ar.ReadWriteValue(m_nTexHeight);
  // Each gate names the first version that holds the field: a version 3 file has the id and shader
  // name but no LOD flag. A new field needs a new version and must be added to SerializeToTxt as
  // well.
  if (ar.GetVersion() >= 1) ar.ReadWriteValue(m_nAtlasID);
  if (ar.GetVersion() >= 2) ar.ReadWriteValue(m_szShaderName);
  if (ar.GetVersion() >= 4) ar.ReadWriteValue(m_bCanLOD);
}

void UITexAtlas::SerializeToTxt(SerializeText& ar) {
  ar.ReadWriteValue("AtlasName", m_szAtlasName);
  ar.ReadWriteValue("TexName", m_szTexName);
  ReadWriteCoordinates(ar, m_Coordinates, std::string_view("Coordinates"));
  ar.ReadWriteValue("PixelSize", m_PixelSize);
  ar.ReadWriteValue("texWidth", m_nTexWidth);
  ar.ReadWriteValue("texHeight", m_nTexHeight);
  if (ar.GetVersion() >= 1) ar.ReadWriteValue("AtlasID", m_nAtlasID);
  if (ar.GetVersion() >= 2) ar.ReadWriteValue("ShaderName", m_szShaderName);
  if (ar.GetVersion() >= 4) ar.ReadWriteValue("CanScale", m_bCanLOD);
}

}  // namespace korvo
