#pragma once
// The common base of everything that hangs text and sprites over a point of the world
// (overhead titles, talk bubbles): the anchor, the distance scale, the object's quads, the
// helpers that create glyph, shadow and sprite quads, range shifts and the nine-slice fill
// with a fill fraction. It also looks up the HUD title font, kept in the HUD's state.
//
// Quads in m_aSprite belong to the object and return to the free list in ClearSprite. Each
// quad's Offset is its position inside the object in HUD pixels (x right, y up) from the
// anchor. The push helpers do not put quads into meshes; the owner does.
//
// An owner that calls ShareAnchor before pushing hangs its quads on m_anchor: a move then writes
// the anchor once (OnChangeScreenPos) instead of every quad, and the owner tells the meshes
// (HUDRender::AnchorsMoved). Such an owner must release its quads (ClearSprite) before it goes.

#include "containers/BetterList.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace text {
class Font;
struct GlyphRecord;
}  // namespace text

namespace korvo {

class HudSetting;

class HUDTitleBase {
 public:
  engine::Vector3 m_vPos;
  engine::Vector2 m_vScreenPos;
  float m_fScale = 1;
  float m_fOffsetY = 0;
  BetterList<HUDVertex*> m_aSprite;
  HUDAnchor m_anchor;  // where shared-anchor quads hang: m_vPos and m_fScale at the last move

  // The title font once loaded: a field of the HUD's state (HUDMesh::State()).
  static engine::Ref<text::Font>& s_pFont();

  HUDTitleBase() = default;
  HUDTitleBase(const HUDTitleBase&) = delete;
  HUDTitleBase& operator=(const HUDTitleBase&) = delete;

  // The built-in font "Font/huakang", loaded once; looked up again while it is missing.
  static text::Font* GetHUDTitleFont();

  void ClearSprite();
  void CaleCameraScale(engine::Vector3 vCameraPos);
  // The same with the settings already at hand (a frame's loop over many titles).
  void CaleCameraScale(engine::Vector3 vCameraPos, const HudSetting& s);
  void OnChangeScreenPos();
  void PrepareRebuildMesh();
  void SetScale(float fScale);

  HUDVertex* PushSprite(int nSpriteID, int nWidth, int nHeight, float fx, float fy);
  HUDVertex* PushChar(const text::GlyphRecord& glyph, char16_t ch, float fx, float fy,
                      engine::Color32 clrLeftUp, engine::Color32 clrLeftDown,
                      engine::Color32 clrRightUp, engine::Color32 clrRightDown);
  HUDVertex* PushShadow(const text::GlyphRecord& glyph, char16_t ch, float fx, float fy,
                        engine::Color32 clrShadow, float fMoveX, float fMoveY);

  // Shift the quads nStart .. nEnd - 1 (clamped to the list).
  void Offset(int nStart, int nEnd, float fOffsetX, float fOffsetY);
  void OffsetXY(int nStart, int nEnd, float fOffsetX, float fOffsetY);
  void AlignDown(int nStart, int nEnd, float fOffsetX, float fHeight);

  // Lays a nine-slice image W x nHeight (W = the fill fraction of nWidth) into the nine quads
  // nStart .. nStart + 8. An unknown sprite, or fewer than nine quads there, leaves them as
  // they were.
  void SlicedFill(int nSpriteID, int nWidth, int nHeight, int nStart, float fBloodPos);

 protected:
  // Quads pushed from now on hang on m_anchor.
  void ShareAnchor() { m_bShareAnchor = true; }

 private:
  HUDVertex* NewQuad();
  bool m_bShareAnchor = false;
};

}  // namespace korvo
