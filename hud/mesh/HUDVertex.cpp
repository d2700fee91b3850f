/*
 * Takes quads from a per-context pool, shapes them as glyphs, sprites or bar slices, and takes
 * them back. QueryVertex hands out a quad, one of InitChar, InitSprite or SlicedFill gives it
 * corners and uvs, and ReleaseVertex returns it to the free list once its owner has taken it out
 * of its mesh. The shaping methods do not set the same fields: InitChar leaves colours and `ch`
 * alone, and SlicedFill leaves `AtlasID`, `width` and `height`, so a recycled quad keeps old
 * values there unless the caller writes them.
 */
#include "hud/mesh/HUDVertex.h"

#include <memory>
#include <vector>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "platform/engine/Context.h"
#include "platform/text/Font.h"

namespace korvo {

namespace {

constexpr engine::Color32 kWhite{255, 255, 255, 255};

}  // namespace

HUDVertexPool& HUDVertex::Pool() {
  return engine::Context::Current().Slot<HUDVertexPool>();
}

HUDVertex* HUDVertex::QueryVertex() {
  HUDVertexPool& pool = Pool();
  if (HUDVertex* p = pool.m_InvalidList) {
    pool.m_InvalidList = p->m_pNext;
    p->m_pNext = nullptr;
    p->inFreeList_ = false;
    --pool.m_nInvalidCount;
    return p;
  }
  constexpr int kBlock = HUDVertexPool::kBlockSize;
  // True when every block is full, including the start, where 0 == 0 makes the first block. Quad
  // number 256 (counting from 0) opens the second block at index 0, so back() is the block with
  // room.
  if (pool.m_nCreated == static_cast<int>(pool.m_blocks.size()) * kBlock)
    pool.m_blocks.push_back(std::make_unique<HUDVertex[]>(kBlock));
  HUDVertex* p = &pool.m_blocks.back()[static_cast<size_t>(pool.m_nCreated % kBlock)];
  ++pool.m_nCreated;
  p->m_nID = ++pool.m_nVertexID;
  return p;
}

void HUDVertex::ReleaseVertex(HUDVertex* p) {
  if (!p || p->inFreeList_) return;
  HUDVertexPool& pool = Pool();
  p->inFreeList_ = true;
  // A kept anchor would make AnchorPos() place the next owner's quad at the old owner's title.
  p->hudGif = nullptr;
  p->anchor = nullptr;
  p->m_pNext = pool.m_InvalidList;
  pool.m_InvalidList = p;
  ++pool.m_nInvalidCount;
}

int HUDVertex::CreatedCount() {
  return Pool().m_nCreated;
}

// Glyph width 8 with minX -1 and maxX 9 gives 10; with minX 1 it also gives 10.
int HUDVertex::GetCharWidth(int glyphWidth, int minX, int maxX) {
  if (glyphWidth >= maxX) return glyphWidth;
  return minX < 0 ? maxX - minX : maxX + minX;
}

int HUDVertex::GetCharWidth(const text::GlyphRecord& glyph) {
  return GetCharWidth(glyph.glyphWidth(), glyph.minX, glyph.maxX);
}

void HUDVertex::InitChar(const text::GlyphRecord& glyph) {
  width = static_cast<int16_t>(GetCharWidth(glyph));
  height = static_cast<int16_t>(glyph.glyphHeight());
  Scale = 1;
  AtlasID = 0;
  const auto minX = static_cast<float>(glyph.minX), maxX = static_cast<float>(glyph.maxX);
  const auto minY = static_cast<float>(glyph.minY), maxY = static_cast<float>(glyph.maxY);
  vecRU = {maxX, minY};
  vecRD = {maxX, maxY};
  vecLD = {minX, maxY};
  vecLU = {minX, minY};
  RebuildCharUV(glyph);
}

// Writes the uvs alone and does not mark the mesh dirty, so the caller has to. The RU and LU
// corners have the low y, hence the bottom uvs.
void HUDVertex::RebuildCharUV(const text::GlyphRecord& glyph) {
  uvRU = glyph.uvBottomRight;
  uvRD = glyph.uvTopRight;
  uvLD = glyph.uvTopLeft;
  uvLU = glyph.uvBottomLeft;
}

engine::Rect HUDVertex::ConvertToTexCoords(engine::Rect rect, int width, int height) {
  if (width == 0 || height == 0) return rect;
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  const float xMin = rect.xMin() / w, xMax = rect.xMax() / w;
  // Flipping y swaps the edges: pixels 10 to 30 of a height of 100 become 0.7 to 0.9.
  const float yMin = 1 - rect.yMax() / h, yMax = 1 - rect.yMin() / h;
  return {xMin, yMin, xMax - xMin, yMax - yMin};
}

// `SpriteID` must be set before the call, since the lookup reads it.
void HUDVertex::InitSprite(int nWidth, int nHeight) {
  ch = 0;
  AtlasID = -1;
  const UISpriteInfo* sprite = CAtlasMng::instance().GetSpriteByID(SpriteID);
  if (!sprite) {
    width = height = 0;
    vecRU = vecRD = vecLD = vecLU = {0, 0};
    clrRD = clrRU = clrLU = clrLD = engine::Color32{0, 0, 0, 0};
    return;
  }
  AtlasID = sprite->m_nAtlasID;
  // Adding 0.5 before the cast rounds to the nearest pixel: 23.6 becomes 24.
  width = static_cast<int16_t>(nWidth > 0 ? nWidth : static_cast<int>(sprite->outer.width + 0.5f));
  height =
      static_cast<int16_t>(nHeight > 0 ? nHeight : static_cast<int>(sprite->outer.height + 0.5f));
  Scale = 1;
  engine::Rect uv = sprite->outer;
  if (const UITexAtlas* atlas = CAtlasMng::instance().GetAtlasByID(sprite->m_nAtlasID);
      atlas && atlas->m_Coordinates == UITexAtlas::Coordinates::Pixels)
    uv = ConvertToTexCoords(uv, atlas->texWidth(), atlas->texHeight());
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  vecRU = {w, 0};
  vecRD = {w, h};
  vecLD = {0, h};
  vecLU = {0, 0};
  uvRU = {uv.xMax(), uv.yMin()};
  uvRD = {uv.xMax(), uv.yMax()};
  uvLD = {uv.xMin(), uv.yMax()};
  uvLU = {uv.xMin(), uv.yMin()};
  clrRD = clrRU = clrLU = clrLD = kWhite;
}

void HUDVertex::SlicedFill(int nWidth, int nHeight, float fOffsetX, float fOffsetY, float uvL,
                           float uvT, float uvR, float uvB) {
  Scale = 1;
  ch = 0;
  const auto w = static_cast<float>(nWidth), h = static_cast<float>(nHeight);
  vecLU = {fOffsetX, fOffsetY};
  vecRU = {fOffsetX + w, fOffsetY};
  vecRD = {fOffsetX + w, fOffsetY + h};
  vecLD = {fOffsetX, fOffsetY + h};
  uvRU = {uvR, uvT};
  uvRD = {uvR, uvB};
  uvLD = {uvL, uvB};
  uvLU = {uvL, uvT};
  clrRD = clrRU = clrLU = clrLD = kWhite;
  // The corners and uvs changed, so a mesh already holding the quad must refill.
  if (hudMesh) hudMesh->VertexDirty();
}

}  // namespace korvo
