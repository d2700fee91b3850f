#pragma once
// One HUD quad (a glyph, an icon, a bar slice, a digit), pooled. Corners are HUD pixels (x
// right, y up) relative to `Offset`: vecRU = (right, low y), vecRD = (right, high y),
// vecLD = (left, high y), vecLU = (left, low y).
//
// Quads come from and return to one unbounded free list and keep their ids for life. A released
// quad keeps every field but `m_pNext`, `hudGif` and `anchor`, so whoever takes one sets every
// field it relies on. The pool is a slot of the engine context: its end frees every quad.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"

namespace text {
struct GlyphRecord;
}

namespace korvo {

class HUDMesh;
class HUDGif;
class HUDVertex;

// Owns every quad ever created, in blocks, so that quads made together lie together in memory
// (a mesh rebuild walks them in order); the free list and the meshes only point into it.
// Whatever keeps quads in a slot of its own creates the pool first (HUDVertex::Pool()), so the
// context's reverse order destroys it after them.
struct HUDVertexPool {
  static constexpr int kBlockSize = 256;
  std::vector<std::unique_ptr<HUDVertex[]>> m_blocks;
  int m_nCreated = 0;
  HUDVertex* m_InvalidList = nullptr;
  int m_nInvalidCount = 0;
  int m_nVertexID = 0;
};

// Where every quad of one owner hangs (an overhead title): shared, so that a move writes it
// once instead of into every quad, and the meshes rewrite their vertices from it in one pass.
struct HUDAnchor {
  engine::Vector3 WorldPos;
  float Scale = 1;
};

// Cache-line aligned, so everything a refill reads (the first 128 bytes) takes two lines.
class alignas(64) HUDVertex {
 public:
  // What a refill reads comes first, in the order it reads it: where the quad hangs, its slot,
  // its corners, uvs and colours; the mesh, the screen position and the pool's fields follow.
  // Set by an owner that shares its anchor: the quad then hangs at anchor->WorldPos with
  // anchor->Scale, and its own WorldPos and Scale are only what they were when it was pushed.
  // Released quads drop it.
  const HUDAnchor* anchor = nullptr;
  int m_hudVertexIndex = 0;
  float Scale = 1;
  engine::Vector3 WorldPos;
  engine::Vector2 Offset;
  engine::Vector2 Move;
  engine::Vector2 vecRU, vecRD, vecLD, vecLU;
  // Uvs and colours in vertex order: a refill copies each set as one block.
  engine::Vector2 uvRU, uvRD, uvLD, uvLU;
  engine::Color32 clrRD, clrRU, clrLU, clrLD;
  HUDMesh* hudMesh = nullptr;
  engine::Vector2 ScreenPos;
  HUDVertex* m_pNext = nullptr;
  int m_nID = 0;
  int SpriteID = 0;
  int AtlasID = 0;  // 0: a font glyph; -1: the sprite id is unknown
  char16_t ch = 0;
  int16_t width = 0, height = 0;
  HUDGif* hudGif = nullptr;

  int ID() const { return m_nID; }
  engine::Vector3 AnchorPos() const { return anchor ? anchor->WorldPos : WorldPos; }
  float AnchorScale() const { return anchor ? anchor->Scale : Scale; }

  // The current context's pool, created on first use.
  static HUDVertexPool& Pool();
  static HUDVertex* QueryVertex();
  // Null, and a quad already on the free list, are ignored (a second release would close the
  // list into a cycle). Does not take the quad out of its mesh (owners erase it there first).
  static void ReleaseVertex(HUDVertex* p);

  static int GetCharWidth(const text::GlyphRecord& glyph);
  // The same rule on the plain numbers: the glyph width when it is at least maxX, else
  // maxX - minX for a negative minX and maxX + minX otherwise.
  static int GetCharWidth(int glyphWidth, int minX, int maxX);
  void InitChar(const text::GlyphRecord& glyph);
  void RebuildCharUV(const text::GlyphRecord& glyph);

  // A pixel rectangle of an atlas (y down from the top) in texture coordinates (y up);
  // unchanged when either size is 0.
  static engine::Rect ConvertToTexCoords(engine::Rect rect, int width, int height);

  // A quad for `SpriteID`; a size <= 0 takes the sprite's own. An unknown sprite leaves the
  // quad zeroed (AtlasID -1, no size, transparent), so a recycled quad never draws the shape
  // of its previous owner.
  void InitSprite(int nWidth, int nHeight);

  void SlicedFill(int nWidth, int nHeight, float fOffsetX, float fOffsetY, float uvL, float uvT,
                  float uvR, float uvB);

  // Quads created so far (free or in use).
  static int CreatedCount();

 private:
  bool inFreeList_ = false;
};

}  // namespace korvo
