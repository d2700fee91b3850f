#include "hud/mesh/HUDVertex.h"

#include <memory>
#include <vector>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "platform/engine/Context.h"
#include "platform/text/Font.h"

namespace korvo {

HUDVertex* HUDVertex::s_InvalidList = nullptr;
int HUDVertex::s_nInvalidCount = 0;
int HUDVertex::s_nVertexID = 0;

namespace {

// Owns every quad ever created, in blocks, so that quads made together lie together in memory
// (a mesh rebuild walks them in order); the free list and the meshes only point into it.
constexpr int kBlockSize = 256;
std::vector<std::unique_ptr<HUDVertex[]>> g_blocks;
int g_created = 0;

const bool kResetRegistered = engine::ShutdownHooks::Register([] {
  HUDVertex::s_InvalidList = nullptr;
  HUDVertex::s_nInvalidCount = 0;
  HUDVertex::s_nVertexID = 0;
  std::vector<std::unique_ptr<HUDVertex[]>>().swap(g_blocks);
  g_created = 0;
});

constexpr engine::Color32 kWhite{255, 255, 255, 255};

}  // namespace

HUDVertex* HUDVertex::QueryVertex() {
  (void)kResetRegistered;
  if (HUDVertex* p = s_InvalidList) {
    s_InvalidList = p->m_pNext;
    p->m_pNext = nullptr;
    p->inFreeList_ = false;
    --s_nInvalidCount;
    return p;
  }
  if (g_created == static_cast<int>(g_blocks.size()) * kBlockSize)
    g_blocks.push_back(std::make_unique<HUDVertex[]>(kBlockSize));
  HUDVertex* p = &g_blocks.back()[static_cast<size_t>(g_created % kBlockSize)];
  ++g_created;
  p->m_nID = ++s_nVertexID;
  return p;
}

void HUDVertex::ReleaseVertex(HUDVertex* p) {
  if (!p || p->inFreeList_) return;
  p->inFreeList_ = true;
  p->hudGif = nullptr;
  p->anchor = nullptr;
  p->m_pNext = s_InvalidList;
  s_InvalidList = p;
  ++s_nInvalidCount;
}

int HUDVertex::CreatedCount() {
  return g_created;
}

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
  const float yMin = 1 - rect.yMax() / h, yMax = 1 - rect.yMin() / h;
  return {xMin, yMin, xMax - xMin, yMax - yMin};
}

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
  if (hudMesh) hudMesh->VertexDirty();
}

}  // namespace korvo
