#pragma once
// One overhead title: name, prestige, corps and designation lines, icons, the health bar and
// the meridian number over a character. The game logic fills it line by line, bottom line
// first: BeginTitle, any number of PushTitle / PushIcon / PushBlood, EndTitle. Each entry
// becomes quads laid out in HUD pixels around the anchor (x right, y up); lines stack upward,
// and inside a line the centred entry sits on the anchor's vertical axis with left- and
// right-aligned entries beside it. A title holds at most 10 entries.
//
// The batch that draws the title sets m_pHudRender to its meshes and m_bInitHUDMesh once the
// quads are in them; quads pushed while the title is in its meshes go into them at once, so a
// line added to a shown title is never left out.

#include <array>
#include <memory>
#include <string>

#include "hud/base/HUDTitleBase.h"
#include "hud/settings/HudStyles.h"
#include "platform/engine/Ref.h"
#include "platform/render/Camera.h"

namespace engine {
class Transform;
}

namespace korvo {

class HUDRender;
class HUDTitleBatcher;
class HudSetting;

// What every title's move reads that stays the same through one frame update, taken once for
// all the titles instead of per title.
struct HUDTitleFrame {
  bool cameraDirty = false;
  engine::Vector3 cameraPos;
  float time = 0;
  const HudSetting* settings = nullptr;
  bool haveCamera = false;  // the HUD camera exists; `screen` is its mapping
  render::Camera::ScreenMapping screen;

  // The current frame's: clock, settings and the HUD camera's mapping.
  static HUDTitleFrame Now(bool cameraDirty, engine::Vector3 cameraPos);
};

struct HUDTilteLine {
  std::string m_szText;
  std::string m_szValidText;
  float m_fWidth = 0;
  int m_nHeight = 0;
  HUDTilteType m_nType = HUDTilteType::PlayerName;
  int m_nColorIndex = 0;
  int m_nSpriteID = 0;
  int m_nStart = 0, m_nEnd = 0;
  int m_nLine = 0;
};

// Cache-line aligned, so the fields a move touches (the first 128 bytes) take two lines.
class alignas(64) HUDTitleInfo : public HUDTitleBase {
 public:
  static constexpr int kMaxTitleLines = 10;

  // What the frame update reads and writes per title comes first, beside the base's position
  // and anchor, so a move touches few cache lines.
  engine::Ref<engine::Transform> m_tf;
  float m_fDistToCamera = 0;
  bool m_bInitHUDMesh = false;
  bool m_bNeedHide = false;
  bool m_bDirty = false;
  bool m_bIsMain = false;
  int m_nBatcherIndex = 0;
  float m_fLastMoveTime = 0;
  HUDRender* m_pHudRender = nullptr;  // the meshes of the batch holding the title
  std::array<std::unique_ptr<HUDTilteLine>, kMaxTitleLines> m_TitleLine;
  int m_nTitleNumb = 0;
  float m_fLineOffsetY = 0;
  float m_fCurLineHeight = 0;
  float m_fCurLineWidth = 0;
  int m_nStartLineIndex = 0;
  int m_nBloodIndex = 0;
  int m_nBloodSpriteID = 0;
  HUDBloodType m_nBloodType = HUDBloodType::Blood_None;
  int m_nLines = 0;
  int m_nMeridianIndex = 0;
  int m_nMeridianNumb = 0;
  HUDTitleBatcher* m_pBatcher = nullptr;
  int m_nTitleID = 0;

  // Its quads hang on the title's shared anchor (see HUDTitleBase).
  HUDTitleInfo() { ShareAnchor(); }
  ~HUDTitleInfo();

  void Clear();
  void BeginTitle();
  void PushTitle(const std::string& szText, HUDTilteType titleType, int nColorIndex);
  void PushIcon(HUDTilteType titleType, int nSpriteID);
  void PushBlood(HUDBloodType nType, float fBloodPos);
  void EndTitle();
  void ShowMeridianNumber(int nMeridianNumb);
  void HideMeridianNumber();
  void SetBloodPos(float fBloodPos);
  HUDBloodType GetBloodType() const { return m_nBloodType; }
  void SetOffsetY(float fOffsetY);
  void OnScale() { m_bDirty = true; }
  void ShowTitle(bool bShow);

  // Follows the transform. True when the title moved by itself (neither the camera nor a dirty
  // mark forced the update), so its batch counts it as a moving title.
  bool ApplyMove(const HUDTitleFrame& frame);
  bool ApplyMove(bool bCameraDirty, engine::Vector3 vCameraPos) {
    return ApplyMove(HUDTitleFrame::Now(bCameraDirty, vCameraPos));
  }
  void EraseSpriteFromMesh();
  void OnRelease();
  void RebuildForEditor();
  // After the font texture was rebuilt: the glyph and shadow quads take the font's current uvs.
  void RebuildCharUV(text::Font& font);
  void RebuildFontUI(text::Font& font) { RebuildCharUV(font); }

 private:
  HUDTilteLine& Slot(int index);
  void Align();
  void ResetLayout();
  // Puts quads start .. end - 1 into the batch's meshes when the title is in them.
  void InsertQuads(int start, int end);
  void InsertQuad(HUDVertex* v);
  void RemoveQuad(int index);
  void UpdateMeridian(int n);
  void LineHeightFrom(const HudTitleAttribute& style, int height);
};

}  // namespace korvo
