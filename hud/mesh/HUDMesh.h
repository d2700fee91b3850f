#pragma once
// One batch of HUD quads that share a texture: one dynamic engine mesh and one material,
// rebuilt only when dirty. Every vertex of a quad carries the quad's world anchor as its
// position and, in the second uv channel, its corner's scaled pixel offset from that anchor;
// the HUD shaders (HUDShaders.h) place it on screen.
//
// Invariants: the vertex, uv, offset and colour arrays are 4 x (the most quads ever held) long,
// never shrink, and are handed to the engine whole; slots past the live quads repeat the last
// live vertex, so they draw nothing; the index list covers the whole vertex array and is
// rebuilt only when that length changes. Erasing a quad nulls its slot; the next rebuild
// compacts the list, keeping the order. A mesh that goes takes itself out of its quads'
// `hudMesh`, so an owner that outlives its meshes never reaches a dead one.

#include <memory>

#include "containers/BetterList.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace render {
class Camera;
class Material;
class Mesh;
class Texture;
}  // namespace render
namespace text {
class Font;
}

namespace korvo {

class HUDVertex;

class HUDMesh {
 public:
  static engine::Ref<render::Camera> s_mainCamera;
  static bool s_bEnterGame;
  static float s_fCameraScale;
  static float s_fCameraScaleX;
  static float s_fCameraScaleY;
  static float s_fNumberScale;

  std::shared_ptr<render::Mesh> m_Mesh;
  std::shared_ptr<render::Material> m_mat;
  engine::Ref<text::Font> mFont;
  BetterList<engine::Vector3> mVerts;
  BetterList<engine::Vector2> mOffset;
  BetterList<engine::Vector2> mUvs;
  BetterList<engine::Color32> mCols;
  BetterList<int32_t> mIndices;
  int m_nOldSpriteNumb = 0;
  BetterList<HUDVertex*> m_SpriteVertex;
  bool m_bQueryTexture = false;
  int mAtlasID = 0;
  bool mDirty = false;
  bool mHaveNullVertex = false;

  HUDMesh();
  ~HUDMesh();
  HUDMesh(const HUDMesh&) = delete;
  HUDMesh& operator=(const HUDMesh&) = delete;

  static void OnEnterGame();
  static void OnLeaveGame();
  // The camera the HUD draws on: the main camera, once the game is entered; null otherwise.
  static render::Camera* GetHUDMainCamera();

  int AtlasID() const { return mAtlasID; }
  void SetAtlasID(int nAtlasID);
  void SetFont(text::Font* font);

  // The caller sets v->hudMesh itself.
  void PushHUDVertex(HUDVertex* v);
  void EraseHUDVertex(HUDVertex* v);

  void VertexDirty() { mDirty = true; }
  bool IsDirty() const { return mDirty; }
  int SpriteNumb() const { return m_SpriteVertex.size; }
  int OldSpriteNumb() const { return m_nOldSpriteNumb; }

  void UpdateLogic();
  void FastClearVertex();
  void CleanAllVertex();
  void Release();

  // The texture the font meshes sample for `font`: its glyph atlas, brought up to date.
  static std::shared_ptr<render::Texture> FontTexture(text::Font& font);

 private:
  void UpdateMesh();
  void FillVertex();
  void QueryTexture();
  void OnLoadHudAtlas();
  void CopyFontMaterial(text::Font& font);
  static void SetReverseY(render::Material& mat);
};

}  // namespace korvo
