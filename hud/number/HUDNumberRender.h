#pragma once
// The floating numbers over characters: each is laid out once as a row of atlas sprites, then
// rises, scales and fades by its kind's curves of the HUD settings until its lifetime is over.
// The numbers have their own meshes and their own command buffer on the HUD main camera (after
// image effects), apart from the titles' buffer.
//
// Timing: a number's shown time runs on unscaled frame time, and its lifetime is checked against
// that shown time; the dark phase and the idle timeout run on game time. The late tick
// (UpdateManager) is registered with the first number and leaves the late list after 5 s of game
// time without numbers.
//
// New numbers are refused while a UI screen is open, during a dark phase or a movie, and when
// there is no HUD main camera. A dark phase ends by OnEndScreenDark or once its time has passed;
// the time is checked by the tick and by AddHudNumber, so a dark phase started while no tick runs
// still ends (it never lasts for ever).
//
// One renderer per engine context, created on first use; it goes with the context, before the
// quad pool. Main thread only.

#include <array>
#include <memory>
#include <vector>

#include "containers/BetterList.h"
#include "hud/mesh/HUDRender.h"
#include "hud/number/HUDNumberEntry.h"
#include "hud/settings/HudStyles.h"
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

class HUDNumberRender {
 public:
  static constexpr int kKinds = static_cast<int>(HUDNumberRenderType::HUD_SHOW_NUMBER);
  static constexpr float kIdleSeconds = 5;
  static constexpr float kRefWidth = 1280, kRefHeight = 720;

  bool m_bInit = false;
  bool m_bAddUpdateLogic = false;
  float m_fLastUpdateLogicTime = 0;
  std::vector<HudAnimAttibute> m_aTtribute;
  std::array<HUDSprtieSetting, kKinds> m_Settings{};
  float m_fDurationTime = 2;
  HUDNumberEntry* m_ValidList = nullptr;  // newest first
  HUDNumberEntry* m_aInvalid = nullptr;
  BetterList<int> m_tempNumb;
  HUDRender m_MeshRender;
  bool m_bMeshDirty = false;
  bool m_bCaleScreenScale = false;
  float m_fScreenScaleX = 1;
  float m_fScreenScaleY = 1;
  bool m_bOpenUI = false;
  bool m_bStartDark = false;
  bool m_bStartMovie = false;
  bool m_bOldOpenUI = false;  // the hidden state (UI, dark or movie) the last tick saw
  bool m_bOldStartDark = false;
  float m_fStartDarkTime = 0;
  float m_fDarkTime = 0;
  engine::Ref<render::Camera> m_oldCamera;
  engine::Ref<render::Camera> m_renderCamera;
  std::shared_ptr<render::CommandBuffer> s_cmdBuffer;
  bool m_bAddCommandBuffer = false;

  static HUDNumberRender& Instance();
  // Takes the number curves and the lifetime from HudSetting::Instance() again when the
  // renderer exists; the argument is not read.
  static void ApplySetting(const HudAniSetting& setting);

  HUDNumberRender();
  ~HUDNumberRender();
  HUDNumberRender(const HUDNumberRender&) = delete;
  HUDNumberRender& operator=(const HUDNumberRender&) = delete;

  // A kind outside 0..13 is refused with an error line.
  void AddHudNumber(engine::Transform* tf, HUDNumberRenderType nType, int nNumber, bool bShowHead,
                    bool bShowAdd, bool bShowSub);

  void OnOpenUI();
  void OnCloseUI();
  void OnStartScreenDark(float fTime);
  void OnEndScreenDark();
  void OnBeginMovie();
  void OnEndMovie();
  void OnLeaveGame();

  // The late tick.
  void UpdateLogic(float deltaTime);

  // Live numbers (walks the list).
  int LiveCount() const;
  const std::shared_ptr<render::CommandBuffer>& CommandBuffer() const { return s_cmdBuffer; }

 private:
  bool Hidden() const { return m_bOpenUI || m_bStartDark || m_bStartMovie; }
  // Ends the dark phase once its time has passed.
  void CheckDarkEnd();
  void InitSettings();
  void CaleScreenScale();
  void PlayAnimation(HUDNumberEntry& e, bool bFirst);
  void LayoutRow(HUDNumberEntry& e, int nNumber, bool bShowHead, bool bShowAdd, bool bShowSub);
  void DropAll();
  void FreeEntry(HUDNumberEntry* e);
  void FillMeshRender();
  void ReleaseCmmmandBuffer();

  std::vector<std::unique_ptr<HUDNumberEntry>> entries_;  // every entry ever made
};

}  // namespace korvo
