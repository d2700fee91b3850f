/*
 * Makes the quads of one title or bubble, passes its anchor and scale on to them, and shifts or
 * stretches them inside the object. The owner sets m_vPos and m_vScreenPos, has CaleCameraScale
 * derive m_fScale from the camera distance, then calls OnChangeScreenPos to spread the result.
 * Quads pushed later pick up the current values as they are made. The index ranges of the shifts
 * and of SlicedFill count in push order within m_aSprite.
 */
#include "hud/base/HUDTitleBase.h"

#include <algorithm>
#include <cmath>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "platform/text/FontLibrary.h"

namespace korvo {

namespace {

int Round(float v) {
  return static_cast<int>(v + 0.5f);
}

}  // namespace

engine::Ref<text::Font>& HUDTitleBase::s_pFont() {
  return HUDMesh::State().titleFont;
}

text::Font* HUDTitleBase::GetHUDTitleFont() {
  engine::Ref<text::Font>& font = s_pFont();
  if (!font) font = text::FontLibrary::Current().Load(text::kBuiltInFontName);
  return font.Get();
}

void HUDTitleBase::ClearSprite() {
  HUDMesh::ReleaseQuads(m_aSprite);
}

void HUDTitleBase::CaleCameraScale(engine::Vector3 vCameraPos) {
  CaleCameraScale(vCameraPos, HudSetting::Instance());
}

void HUDTitleBase::CaleCameraScale(engine::Vector3 vCameraPos, const HudSetting& s) {
  const engine::Vector3 d{m_vPos.x - vCameraPos.x, m_vPos.y - vCameraPos.y,
                          m_vPos.z - vCameraPos.z};
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const float range = s.CameraFarDist - s.CameraNearDist;
  // With near and far equal there is no range to divide by, so the blend becomes a step at the far
  // distance.
  float t = range != 0 ? (dist - s.CameraNearDist) / range : (dist > s.CameraFarDist ? 1.f : 0.f);
  t = std::clamp(t, 0.0f, 1.0f);
  // The divisor is blended, not the scale: with Min 0.5 and Max 1, halfway gives 1 / 0.75 = 1.33.
  // Quads see the new value only after OnChangeScreenPos or a push.
  m_fScale = 1 / (t * s.m_fTitleScaleMin + (1 - t) * s.m_fTitleScaleMax);
}

void HUDTitleBase::OnChangeScreenPos() {
  // Runs for every moving title each frame. Shared-anchor quads take the anchor in their
  // meshes' next pass; other quads' vertices are rewritten right here, while the quad is in
  // cache.
  m_anchor = {m_vPos, m_fScale};
  if (m_bShareAnchor) return;
  HUDVertex* const* quads = m_aSprite.buffer ? m_aSprite.buffer->data() : nullptr;
  for (int i = 0; i < m_aSprite.size; ++i) {
    HUDVertex* v = quads[i];
    v->ScreenPos = m_vScreenPos;
    v->Scale = m_fScale;
    v->WorldPos = m_vPos;
    if (v->hudMesh) v->hudMesh->MoveQuad(*v);
  }
}

// Drops the mesh links without erasing the quads from those meshes, so the meshes must be emptied
// as well: ReleaseQuads skips the erase for a quad without a mesh, and a slot would go on naming a
// pooled quad.
void HUDTitleBase::PrepareRebuildMesh() {
  for (int i = 0; i < m_aSprite.size; ++i) m_aSprite[i]->hudMesh = nullptr;
}

// Leaves m_fScale alone, so the next OnChangeScreenPos puts the distance scale back.
void HUDTitleBase::SetScale(float fScale) {
  m_anchor.Scale = fScale;
  for (int i = 0; i < m_aSprite.size; ++i) m_aSprite[i]->Scale = fScale;
}

HUDVertex* HUDTitleBase::NewQuad() {
  HUDVertex* v = HUDVertex::QueryVertex();
  v->hudMesh = nullptr;
  v->WorldPos = m_vPos;
  v->ScreenPos = m_vScreenPos;
  if (m_bShareAnchor) {
    // Refreshed on each push, so the anchor is current even before the first move.
    m_anchor = {m_vPos, m_fScale};
    v->anchor = &m_anchor;
  }
  m_aSprite.Add(v);
  return v;
}

HUDVertex* HUDTitleBase::PushSprite(int nSpriteID, int nWidth, int nHeight, float fx, float fy) {
  HUDVertex* v = NewQuad();
  v->Offset = {fx, fy};
  v->SpriteID = nSpriteID;
  v->Move = {0, 0};
  v->InitSprite(nWidth, nHeight);
  // Written after InitSprite so that the title's scale is the one that stays.
  v->Scale = m_fScale;
  return v;
}

HUDVertex* HUDTitleBase::PushChar(const text::GlyphRecord& glyph, char16_t ch, float fx, float fy,
                                  engine::Color32 clrLeftUp, engine::Color32 clrLeftDown,
                                  engine::Color32 clrRightUp, engine::Color32 clrRightDown) {
  HUDVertex* v = NewQuad();
  v->Offset = {fx, fy};
  v->SpriteID = 0;
  v->ch = ch;
  v->Move = {0, 0};
  v->clrLU = clrLeftUp;
  v->clrLD = clrLeftDown;
  v->clrRU = clrRightUp;
  v->clrRD = clrRightDown;
  v->InitChar(glyph);
  v->Scale = m_fScale;
  return v;
}

HUDVertex* HUDTitleBase::PushShadow(const text::GlyphRecord& glyph, char16_t ch, float fx, float fy,
                                    engine::Color32 clrShadow, float fMoveX, float fMoveY) {
  HUDVertex* v = PushChar(glyph, ch, fx, fy, clrShadow, clrShadow, clrShadow, clrShadow);
  // Has to follow PushChar, which zeroes Move.
  v->Move = {fMoveX, fMoveY};
  return v;
}

void HUDTitleBase::Offset(int nStart, int nEnd, float fOffsetX, float fOffsetY) {
  nStart = std::max(nStart, 0);
  nEnd = std::min(nEnd, m_aSprite.size);
  for (int i = nStart; i < nEnd; ++i) {
    m_aSprite[i]->Offset.x += fOffsetX;
    m_aSprite[i]->Offset.y += fOffsetY;
  }
}

void HUDTitleBase::OffsetXY(int nStart, int nEnd, float fOffsetX, float fOffsetY) {
  nStart = std::max(nStart, 0);
  nEnd = std::min(nEnd, m_aSprite.size);
  for (int i = nStart; i < nEnd; ++i) {
    HUDVertex* v = m_aSprite[i];
    v->Offset.x += fOffsetX;
    // Lowers each quad by half its own height in whole pixels: a shift of 30 on a quad 25 high
    // adds 30 - 12 = 18.
    v->Offset.y += fOffsetY - static_cast<float>(v->height / 2);
  }
}

void HUDTitleBase::AlignDown(int nStart, int nEnd, float fOffsetX, float fHeight) {
  nStart = std::max(nStart, 0);
  nEnd = std::min(nEnd, m_aSprite.size);
  for (int i = nStart; i < nEnd; ++i) {
    HUDVertex* v = m_aSprite[i];
    v->Offset.x += fOffsetX;
    // With fHeight 32, a quad 20 high rises by 12 and one 40 high sinks by 8, so quads that began
    // at one y end with the same Offset.y + height.
    v->Offset.y += fHeight - static_cast<float>(v->height);
  }
}

void HUDTitleBase::SlicedFill(int nSpriteID, int nWidth, int nHeight, int nStart, float fBloodPos) {
  const UISpriteInfo* sprite = CAtlasMng::instance().GetSpriteByID(nSpriteID);
  if (!sprite) return;
  // Subtracting from the size also rejects lists shorter than nine and cannot overflow for a large
  // nStart.
  if (nStart < 0 || nStart > m_aSprite.size - 9) return;
  const float fill = std::clamp(fBloodPos, 0.0f, 1.0f);
  const int W = static_cast<int>(fill * static_cast<float>(nWidth) + 0.5f);

  const engine::Rect& o = sprite->outer;
  const engine::Rect& in = sprite->inner;
  const int Wo = Round(o.width), Ho = Round(o.height);
  int L = Round(in.xMin() - o.xMin()), R = Round(o.xMax() - in.xMax());
  int T = Round(in.yMin() - o.yMin()), B = Round(o.yMax() - in.yMax());

  engine::Rect uo = o, ui = in;
  if (const UITexAtlas* atlas = CAtlasMng::instance().GetAtlasByID(sprite->m_nAtlasID);
      atlas && atlas->m_Coordinates == UITexAtlas::Coordinates::Pixels) {
    uo = HUDVertex::ConvertToTexCoords(o, atlas->texWidth(), atlas->texHeight());
    ui = HUDVertex::ConvertToTexCoords(in, atlas->texWidth(), atlas->texHeight());
  }

  // Borders wider than the filled width are squeezed: Wo 40, L and R 12, W 20 give L = 12 * 20 /
  // 40 = 6 and R = 14. R takes the remainder, so the middle column is exactly 0 wide, never
  // negative.
  if (Wo >= 1 && L + R > W) {
    L = L * W / Wo;
    R = W - L;
  }
  if (Ho >= 1 && T + B > nHeight) {
    T = T * nHeight / Ho;
    B = nHeight - T;
  }
  const int Mw = W - L - R, Mh = nHeight - T - B;

  const float xs[3] = {0, static_cast<float>(L), static_cast<float>(L + Mw)};
  const int ws[3] = {L, Mw, R};
  // Rows run from the bottom up because y points up: quad nStart is the lower left corner, nStart
  // + 8 the upper right.
  const float ys[3] = {0, static_cast<float>(B), static_cast<float>(nHeight - T)};
  const int hs[3] = {B, Mh, T};
  // The cuts do not depend on the fill, so a partly filled bar narrows the image instead of
  // cropping it.
  const float us[4] = {uo.xMin(), ui.xMin(), ui.xMax(), uo.xMax()};
  const float vs[4] = {uo.yMin(), ui.yMin(), ui.yMax(), uo.yMax()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      HUDVertex* v = m_aSprite[nStart + row * 3 + col];
      v->SlicedFill(ws[col], hs[row], xs[col], ys[row], us[col], vs[row], us[col + 1], vs[row + 1]);
      v->Scale = m_fScale;
    }
  }
}

}  // namespace korvo
