#pragma once
// One batch of HUD quads that share a texture: one dynamic engine mesh and one material,
// rebuilt only when dirty. Every vertex of a quad of its own carries the quad's world anchor as
// its position and, in the second uv channel, its corner's scaled pixel offset from that anchor;
// the HUD shaders (HUDShaders.h) place it on screen. Quads on shared anchors: see below.
//
// Invariants: the vertex, uv, offset and colour arrays (and the move and anchor-entry arrays,
// once in use) are 4 x (the most quads ever held) long, never shrink, and are handed to the
// engine whole; the engine mesh uploads and draws only the live quads' part, so slots past them
// keep whatever they held. The index list covers the whole vertex array and goes to the engine
// only when that length changes: up to kShortIndexQuads quads it is the first part of one
// 16-bit quad list that every mesh shares (QuadIndices), past that the mesh's own 32-bit list.
// Erasing a quad nulls its slot; the next rebuild compacts the list, keeping the order. A quad that
// only moved (anchor and scale) is written into the arrays at once by MoveQuad while the mesh is
// otherwise clean, so the next update only hands the moved channels over instead of refilling every
// quad. A reorder of the owner's quads sends a new index list instead of moving vertices; the
// next refill puts the slots in that order and goes back to the plain list. Quads that hang on a
// shared anchor (HUDVertex::anchor) are placed by the GPU: their vertices keep only what does not
// move (the unscaled corner in the offset channel, the shadow move in the third uv channel, and
// in the fourth the entry of their anchor in the mesh's anchor table, plus one), and the table
// holds each anchor's world position and scale, one texel per run of slots on the same anchor.
// When anchors moved (AnchorsMoved) the next update rewrites only the table, O(anchors) bytes,
// and no vertex; the HUD vertex rule (HUDShaders.h) works out the same offsets the CPU would. A
// mesh that goes takes itself out of its quads' `hudMesh`, so an owner that outlives its meshes
// never reaches a dead one.

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/BetterList.h"
#include "hud/mesh/HUDState.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace render {
class Camera;
class DataTexture;
class Material;
class Mesh;
class Texture;
}  // namespace render
namespace text {
class Font;
}

namespace korvo {

class HUDMesh {
 public:
  // The HUD's state in the current context, created on first use; the statics of one run are its
  // fields, under their own names.
  static HUDState& State();
  static engine::Ref<render::Camera>& s_mainCamera() { return State().mainCamera; }
  static bool& s_bEnterGame() { return State().enterGame; }
  static float& s_fCameraScale() { return State().cameraScale; }
  static float& s_fCameraScaleX() { return State().cameraScaleX; }
  static float& s_fCameraScaleY() { return State().cameraScaleY; }
  static float& s_fNumberScale() { return State().numberScale; }

  std::shared_ptr<render::Mesh> m_Mesh;
  std::shared_ptr<render::Material> m_mat;
  engine::Ref<text::Font> mFont;
  BetterList<engine::Vector3> mVerts;
  BetterList<engine::Vector2> mOffset;
  BetterList<engine::Vector2> mUvs;
  BetterList<engine::Color32> mCols;
  BetterList<int32_t> mIndices;
  // Per vertex, for anchored quads (zero elsewhere): the shadow move (uv channel 2) and the
  // anchor's table entry plus one (uv channel 3, x). Only once some quad hung on an anchor;
  // then as long as the other arrays.
  BetterList<engine::Vector2> mMoves;
  BetterList<engine::Vector2> mAnchorRefs;
  bool mAnchorChannels = false;
  // Entry k of the anchor table: the anchor of the k-th run of anchored slots.
  BetterList<const HUDAnchor*> mAnchorEntries;
  std::shared_ptr<render::DataTexture> mAnchorTable;
  int m_nOldSpriteNumb = 0;
  BetterList<HUDVertex*> m_SpriteVertex;
  bool m_bQueryTexture = false;
  int mAtlasID = 0;
  bool mDirty = false;
  bool mHaveNullVertex = false;
  bool mMoved = false;         // quads moved in place since the last update; the arrays hold them
  bool mAnchorsMoved = false;  // anchors of its quads moved; the next update rewrites the table
  bool mHasAnchors = false;    // some slot hangs on the anchor table
  bool mAnchorTableWritten = false;  // the owner wrote the table's entries (AnchorTableWritten)
  // The next reorder's list (6 indices a quad), built here and then swapped into the engine
  // mesh, which holds the draw order of the slots while mOwnOrder.
  std::vector<uint32_t> mOrder;
  int mOrderQuads = 0;
  bool mOrdering = false;
  bool mOwnOrder = false;   // the slots are not in draw order (the refill restores it)
  bool mOrderSent = false;  // the engine mesh holds a reorder's list, not the plain one
  BetterList<HUDVertex*> mSlotScratch;
  // The camera scales the material last took for the anchored slots.
  float mAnchoredScaleX = 0, mAnchoredScaleY = 0;

  HUDMesh();
  ~HUDMesh();
  HUDMesh(const HUDMesh&) = delete;
  HUDMesh& operator=(const HUDMesh&) = delete;

  // Takes every quad of `quads` out of its mesh and back to the pool, last first, and empties
  // the list (a title's or a number's pieces when it goes).
  static void ReleaseQuads(BetterList<HUDVertex*>& quads);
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
  // After q's WorldPos or Scale changed: writes its four vertices now when the arrays are
  // otherwise current, else leaves it to the next refill. A quad on the anchor table moves with
  // its table entry.
  void MoveQuad(HUDVertex& q) {
    const int i = q.m_hudVertexIndex;
    if (mDirty || i < 0 || i >= m_SpriteVertex.size || (*m_SpriteVertex.buffer)[i] != &q) {
      mDirty = true;
      return;
    }
    if (mHasAnchors && (*mAnchorRefs.buffer)[static_cast<size_t>(i) * 4].x != 0) {
      mAnchorsMoved = true;
      return;
    }
    WriteAnchor(q, i, mVerts.buffer->data(), mOffset.buffer->data(), m_pState->cameraScaleX,
                m_pState->cameraScaleY);
    mMoved = true;
  }
  // The anchors some quads hang on moved.
  void AnchorsMoved() {
    if (mHasAnchors) mAnchorsMoved = true;
  }
  // For an owner that writes its anchors into the table itself while it moves them, with the
  // entries it read off AnchorEntry while the slot layout stays the same: the table's texels
  // (AnchorEntryCount() of them in use), or null before the table exists.
  engine::Vector4* AnchorTexels();
  int AnchorEntryCount() const { return mAnchorEntries.size; }
  // The table entry of the anchor slot `slot` hangs on, or -1 when it hangs on none.
  int AnchorEntry(int slot) const {
    if (!mHasAnchors || slot < 0 || slot >= m_SpriteVertex.size) return -1;
    return static_cast<int>((*mAnchorRefs.buffer)[static_cast<size_t>(slot) * 4].x) - 1;
  }
  // The owner wrote every entry's current anchor into AnchorTexels() in this frame update: the
  // next update sends the table without reading the anchors again. Dropped by any update, and
  // by the owner's FillMesh for a mesh it does not update.
  void AnchorTableWritten() { mAnchorTableWritten = true; }
  void ForgetAnchorTableWritten() { mAnchorTableWritten = false; }
  bool IsDirty() const { return mDirty || mMoved || mAnchorsMoved; }
  int SpriteNumb() const { return m_SpriteVertex.size; }
  int OldSpriteNumb() const { return m_nOldSpriteNumb; }

  void UpdateLogic();
  // A new draw order of the live quads by the index list alone (the owner's far-to-near sort):
  // BeginOrder, OrderQuad for each live quad in the new order, then EndOrder, which sends the
  // list and is false (nothing changed) unless every live quad came (CancelOrder drops it). The
  // slots keep their vertices; the next refill first puts them in that order. BeginOrder is false
  // while a refill is due (slots may still move).
  bool BeginOrder();
  bool OrderQuad(const HUDVertex& q) {
    const int i = q.m_hudVertexIndex;
    if (i < 0 || i >= m_SpriteVertex.size || (*m_SpriteVertex.buffer)[i] != &q) return false;
    return OrderRun(i, 1);
  }
  // The live quads of slots first .. first + count - 1 drawn next, in slot order: an owner that
  // noted where its quads sit (valid while SlotLayout() stays the same) orders them without
  // reading a quad. False, with nothing added, unless those are live slots not yet past the
  // order's end.
  bool OrderRun(int first, int count) {
    const int n = m_SpriteVertex.size;
    if (!mOrdering || first < 0 || count <= 0 || first > n - count || mOrderQuads > n - count)
      return false;
    uint32_t* idx = mOrder.data() + static_cast<ptrdiff_t>(mOrderQuads) * 6;
    for (auto b = static_cast<uint32_t>(first) * 4, end = b + static_cast<uint32_t>(count) * 4;
         b < end; b += 4, idx += 6)
      idx[0] = b, idx[1] = b + 1, idx[2] = b + 2, idx[3] = b + 2, idx[4] = b + 3, idx[5] = b;
    mOrderQuads += count;
    return true;
  }
  bool EndOrder();
  void CancelOrder() { mOrdering = false; }
  bool Ordering() const { return mOrdering; }
  // Which quad sits in which slot stays the same while this does: slots only change while the
  // mesh is dirty, and every refill lays them out under a new stamp. A reorder keeps it.
  uint64_t SlotLayout() const { return mSlotLayout; }
  // The live quad drawn k-th (0 <= k < SpriteNumb()): slot k, unless a reorder's list is drawn.
  HUDVertex* DrawnQuad(int k) const;
  // Every live quad came.
  bool OrderComplete() const { return mOrdering && mOrderQuads == m_SpriteVertex.size; }
  void FastClearVertex();
  void CleanAllVertex();
  void Release();

  // The texture the font meshes sample for `font`: its glyph atlas, brought up to date.
  static std::shared_ptr<render::Texture> FontTexture(text::Font& font);

  // The most quads a mesh draws with 16-bit indices (4 vertices each, 65,536 in all).
  static constexpr int kShortIndexQuads = 16384;
  // Triangles 0-1-2, 2-3-0 of every quad up to kShortIndexQuads: the context's one list, built
  // on first use.
  static std::shared_ptr<const std::vector<uint16_t>> QuadIndices();

 private:
  // The most anchor table entries a mesh keeps (1024 x 2048 texels, within every GLSL ES 3.00
  // device's texture size); anchored quads past them are written as quads of their own, placed
  // where their anchor was at the refill.
  static constexpr int kMaxAnchorEntries = 1024 * 2048;
  // One corner's scaled offset: the shadow move plus the scaled corner (corner + Offset); the
  // HUD vertex rule computes it the same way for anchored quads.
  static engine::Vector2 Corner(float mx, float my, float kx, float ky, float cx, float cy) {
    return {mx + kx * cx, my + ky * cy};
  }
  // The position and scaled-offset vertices of quad q in slot i, with the camera scales sx, sy.
  // Everything is read before anything is written (the stores may alias the quad as far as the
  // compiler knows); inlined into the refill loop, which it dominates.
  [[gnu::always_inline]] static void WriteAnchor(const HUDVertex& q, int i, engine::Vector3* pos,
                                                 engine::Vector2* off, float sx, float sy) {
    const int b = i * 4;
    const engine::Vector3 p = q.AnchorPos();
    const float scale = q.AnchorScale();
    const float kx = sx * scale, ky = sy * scale;
    const float ox = q.Offset.x, oy = q.Offset.y, mx = q.Move.x, my = q.Move.y;
    const engine::Vector2 c0 = Corner(mx, my, kx, ky, q.vecRU.x + ox, q.vecRU.y + oy);
    const engine::Vector2 c1 = Corner(mx, my, kx, ky, q.vecRD.x + ox, q.vecRD.y + oy);
    const engine::Vector2 c2 = Corner(mx, my, kx, ky, q.vecLD.x + ox, q.vecLD.y + oy);
    const engine::Vector2 c3 = Corner(mx, my, kx, ky, q.vecLU.x + ox, q.vecLU.y + oy);
    pos[b] = pos[b + 1] = pos[b + 2] = pos[b + 3] = p;
    off[b] = c0;
    off[b + 1] = c1;
    off[b + 2] = c2;
    off[b + 3] = c3;
  }
  void RestoreSlotOrder();
  // `written`: the owner already wrote every entry (AnchorTableWritten).
  void WriteAnchorTable(bool written = false);
  void UpdateMoved();
  void UpdateMesh();
  void FillVertex();
  void QueryTexture();
  void OnLoadHudAtlas();
  void CopyFontMaterial(text::Font& font);
  static void SetReverseY(render::Material& mat);

  HUDState* m_pState;  // the context's, read on every move and refill
  uint64_t mSlotLayout;
};

}  // namespace korvo
