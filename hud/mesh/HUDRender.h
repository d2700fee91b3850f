#pragma once
// The meshes of one drawing owner (a title batch, a talk bubble, the floating numbers): one
// mesh per atlas id plus one font mesh, drawn atlas meshes first and the font mesh last, so
// text lies over icons and bars. Meshes are kept for reuse once created.
//
// Owner's calling order: QueryVertex and initialise quads; push each into FontMesh(font) (AtlasID
// 0) or QueryMesh(AtlasID) and set its hudMesh; call VertexDirty on the meshes of quads changed in
// place, or AnchorsMoved after moving a shared anchor; once per frame FillMesh; when m_bMeshDirty
// is set, clear the command buffer and call RenderTo again (a recorded buffer keeps drawing the
// meshes refilled in place).

#include <memory>
#include <vector>

#include "containers/BetterList.h"

namespace render {
class CommandBuffer;
}
namespace text {
class Font;
}

namespace korvo {

class HUDMesh;

class HUDRender {
 public:
  BetterList<HUDMesh*> m_MeshList;   // every mesh created since the last Release
  BetterList<HUDMesh*> m_ValidList;  // meshes in use, in draw order
  HUDMesh* m_MeshFont = nullptr;
  HUDMesh* m_curFontMesh = nullptr;
  bool m_bMeshDirty = false;
  bool m_bAnchorsMoved = false;  // a shared anchor of its quads moved since the last FillMesh

  HUDRender();
  ~HUDRender();
  HUDRender(const HUDRender&) = delete;
  HUDRender& operator=(const HUDRender&) = delete;

  HUDMesh* QueryMesh(int nAtlasID);
  // The font mesh; one that joins the drawn meshes takes `font` (the owner's title font).
  HUDMesh* FontMesh(text::Font* font);
  // An owner whose quads hang on a shared anchor moved it: FillMesh rewrites them.
  void AnchorsMoved() { m_bAnchorsMoved = true; }
  void FillMesh();
  void RenderTo(render::CommandBuffer& cmdBuffer);
  void FastClearVertex();
  void Release();
  void OnChangeFont(text::Font* uiFont);
  void OnCacelRender() { m_bMeshDirty = false; }

 private:
  HUDMesh* NewMesh();

  // Meshes live as long as the owner: quads may still point at a released one, which is then
  // an empty shell that the next new mesh reuses.
  std::vector<std::unique_ptr<HUDMesh>> meshes_;
  std::vector<HUDMesh*> released_;
};

}  // namespace korvo
