/*
 * Sorts one owner's quads into meshes by atlas id, refills the changed ones and records their
 * draws. QueryMesh and FontMesh put a mesh on m_ValidList, FillMesh takes it off once it holds no
 * quads, and RenderTo draws from that list. FillMesh raises m_bMeshDirty when a mesh turns empty
 * or stops being empty, and RenderTo clears it.
 */
#include "hud/mesh/HUDRender.h"

#include "hud/mesh/HUDMesh.h"
#include "platform/engine/Math.h"
#include "platform/render/CommandBuffer.h"

namespace korvo {

HUDRender::HUDRender() = default;
// Defined here, where HUDMesh is a complete type, which the unique_ptrs in meshes_ need to delete
// it.
HUDRender::~HUDRender() = default;

HUDMesh* HUDRender::NewMesh() {
  HUDMesh* mesh = nullptr;
  if (!released_.empty()) {
    mesh = released_.back();
    released_.pop_back();
  } else {
    meshes_.push_back(std::make_unique<HUDMesh>());
    mesh = meshes_.back().get();
  }
  m_MeshList.Add(mesh);
  return mesh;
}

HUDMesh* HUDRender::QueryMesh(int nAtlasID) {
  for (int i = m_ValidList.size - 1; i >= 0; --i)
    if (m_ValidList[i]->AtlasID() == nAtlasID) return m_ValidList[i];
  // An idle mesh that still carries this id goes back into use before a new one is made.
  for (int i = m_MeshList.size - 1; i >= 0; --i) {
    HUDMesh* mesh = m_MeshList[i];
    if (mesh->AtlasID() != nAtlasID) continue;
    m_ValidList.Add(mesh);
    mesh->SetAtlasID(nAtlasID);
    m_bMeshDirty = true;
    return mesh;
  }
  HUDMesh* mesh = NewMesh();
  mesh->SetAtlasID(nAtlasID);
  m_ValidList.Add(mesh);
  m_bMeshDirty = true;
  return mesh;
}

HUDMesh* HUDRender::FontMesh(text::Font* font) {
  // Set only while the font mesh is on m_ValidList, so the mesh is not added twice; `font` is
  // ignored meanwhile.
  if (m_curFontMesh) return m_curFontMesh;
  if (!m_MeshFont) m_MeshFont = NewMesh();
  m_ValidList.Add(m_MeshFont);
  m_curFontMesh = m_MeshFont;
  m_bMeshDirty = true;
  m_MeshFont->SetFont(font);
  return m_MeshFont;
}

void HUDRender::FillMesh() {
  const bool anchorsMoved = m_bAnchorsMoved;
  m_bAnchorsMoved = false;
  // Backwards, because RemoveAt(i) shifts only entries already visited.
  for (int i = m_ValidList.size - 1; i >= 0; --i) {
    HUDMesh* mesh = m_ValidList[i];
    if (anchorsMoved) mesh->AnchorsMoved();
    if (!mesh->IsDirty()) {
      // A flag left standing would let a later update send a table that is no longer current.
      mesh->ForgetAnchorTableWritten();
      continue;
    }
    const int before = mesh->OldSpriteNumb();
    mesh->UpdateLogic();
    const int after = mesh->SpriteNumb();
    // Going from 0 to 3 quads or from 3 to 0 needs a new recording; 3 to 5 does not.
    if ((before == 0) != (after == 0)) m_bMeshDirty = true;
    if (after == 0) {
      m_ValidList.RemoveAt(i);
      if (mesh == m_MeshFont)
        m_curFontMesh = nullptr;
      else
        mesh->CleanAllVertex();
    }
  }
}

void HUDRender::RenderTo(render::CommandBuffer& cmdBuffer) {
  m_bMeshDirty = false;
  const engine::Matrix4x4 identity = engine::Matrix4x4::identity();
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < m_ValidList.size; ++i) {
      HUDMesh* mesh = m_ValidList[i];
      const bool font = mesh->AtlasID() == 0;
      if (font != (pass == 1) || mesh->SpriteNumb() == 0 || !mesh->m_Mesh) continue;
      cmdBuffer.DrawMesh(mesh->m_Mesh, identity, mesh->m_mat);
    }
  }
}

void HUDRender::FastClearVertex() {
  m_curFontMesh = nullptr;
  for (int i = m_ValidList.size - 1; i >= 0; --i) m_ValidList[i]->FastClearVertex();
  m_ValidList.Clear();
}

void HUDRender::Release() {
  for (int i = 0; i < m_MeshList.size; ++i) {
    HUDMesh* mesh = m_MeshList[i];
    mesh->Release();
    // NewMesh hands these meshes out again as they are, so the old id, font and count must not
    // linger.
    mesh->mAtlasID = 0;
    mesh->mFont = nullptr;
    mesh->m_nOldSpriteNumb = 0;
    released_.push_back(mesh);
  }
  m_MeshFont = nullptr;
  m_curFontMesh = nullptr;
  m_MeshList.ClearAnSetNull();
  m_ValidList.ClearAnSetNull();
}

void HUDRender::OnChangeFont(text::Font* uiFont) {
  if (m_MeshFont) m_MeshFont->SetFont(uiFont);
}

}  // namespace korvo
