#pragma once
// The owner of every overhead title and the frame driver of the title drawing. The game logic
// registers a title for a character's transform and gets an id (1, 2, 3, ...; never given
// again). Titles at rest and the main player's title live in the static batch, moving ones in
// the dynamic batch, so the meshes of titles at rest are rarely rebuilt. Late in each frame the
// renderer notices camera movement, moves and sorts titles, moves them between the batches
// every 2 s of a still camera, refills dirty meshes and, only when the set of drawn meshes or a
// visibility switch changed, re-records its command buffer on the HUD camera (after image
// effects): dynamic titles, static titles, then the talk bubbles.
//
// Titles whose transform is gone leave the meshes in the frame update that finds them and are
// released at its end. Nothing moves or draws before OnEnterGame (there is no HUD camera).
// One instance per engine context; main thread only.
//
// The talk bubbles (HUDTalkRender) are stepped by the frame update and recorded after the titles;
// the floating numbers (HUDNumberRender) draw through their own buffer and are dropped by
// OnLeaveGame.

#include <map>
#include <memory>

#include "containers/BetterList.h"
#include "containers/BlockStore.h"
#include "hud/title/HUDTitleBatcher.h"
#include "hud/title/HUDTitleInfo.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace engine {
class Transform;
}
namespace render {
class Camera;
class CommandBuffer;
}  // namespace render

namespace korvo {

class HudAniSetting;

class HUDTitleRender {
 public:
  static constexpr const char* kIllegalRelease = "非法释放头顶";
  static constexpr float kBatchCheckSeconds = 2;
  static constexpr float kRestSeconds = 1;

  // The titles lie together in the store (the frame update visits every one); declared before
  // the map, whose handles free their slots.
  BlockStore<HUDTitleInfo> m_TitleStore;
  std::map<int, BlockStore<HUDTitleInfo>::Handle> m_HudTitles;
  BetterList<int> m_DelayReleaseTitles;
  int m_nHudID = 0;
  HUDTitleBatcher m_StaticBatcher;
  HUDTitleBatcher m_DynamicBatcher;
  bool m_bAddUpdate = false;
  engine::Vector3 m_vLastCameraPos;
  engine::Vector3 m_vLastEulerAngles;
  engine::Ref<render::Camera> m_renderCameara;
  std::shared_ptr<render::CommandBuffer> m_cmdBuffer;
  engine::Ref<engine::Transform> m_tfMain;
  engine::Ref<render::Camera> m_oldCamera;
  bool m_bHideAllTitle = false;
  float m_fLastCheckMoveTime = 0;
  bool m_bInitFontCallback = false;
  bool m_bOpenUI = false, m_bOldOpenUI = false;
  bool m_bStartDark = false, m_bOldStartDark = false;
  float m_fStartDarkTime = 0, m_fDarkTime = 0;
  int m_nUpdateVer = 0, m_nCameraUpdateVer = 0, m_nBaseUpdateVer = 0;
  bool m_bMeshDirty = false;
  double m_dLastUpdateMs = 0;  // CPU time of the last frame update, for tools and the demo

  // The renderer of the current context, created on first use.
  static HUDTitleRender& Instance();

  HUDTitleRender() = default;
  ~HUDTitleRender();
  HUDTitleRender(const HUDTitleRender&) = delete;
  HUDTitleRender& operator=(const HUDTitleRender&) = delete;

  // A new title following tf; 0 (and an error line) without a live transform.
  int RegisterTitle(engine::Transform* tf, float fOffsetY, bool bIsMain);
  HUDTitleInfo* GetTitle(int nTitleID) const;
  // Unknown ids (a second release included) are ignored.
  void ReleaseTitle(int nTitleID);
  void SetMainPlayer(engine::Transform* tfMain) { m_tfMain = tfMain; }

  void OnEnterGame();
  void OnLeaveGame();
  void OnOpenUI();
  void OnCloseUI();
  void ShowAllTitle(bool bShowAllTitle);
  void OnStartScreenDark(float fTime);
  void OnEndScreenDark();
  void OnEndMovie();
  // Runs the frame update now (after the game moved the camera) unless it already ran.
  void OnUpdateCameara();
  // Rebuilds every title from the current settings (the argument is not read).
  void ApplySetting(const HudAniSetting* hudSetting);

  // The late tick.
  void UpdateLogic(float delta);
  void BaseUpdateLogic();
  void OnAllFontChanged(text::Font* font);

  // Draw commands recorded last (0 when nothing is attached).
  int DrawCallCount() const;

 private:
  void CaleNumberScale(engine::Vector3 vCameraPos);
  void SwitchDynamieStatic();
  void MoveToBatcher(HUDTitleInfo* title, HUDTitleBatcher& to);
  void FillMeshRender();
  void ReleaseCmmmandBuffer();
  void ReleaseDelayed();

  engine::Subscription fontRebuilt_;
};

}  // namespace korvo
