#pragma once
// The HUD's run-time settings, read once from the HudAniSetting component of the settings
// template HUD/HudConfig/HUDSetting (category Other, package "Main"). Sprite names become sprite
// ids of the atlas registry on the way, so the atlas file must be loadable by then.
//
// A missing template, or one without the component, is logged as an error and the settings fall
// back to usable values: one default style in every title set and in TalkTitle, a MeridianPic
// of ten 0s and flat number curves (alpha 1, scale 1, no move). A style array the component
// leaves empty gets one default style too, and a number curve it leaves out is flat. So no
// lookup ever indexes an empty table or evaluates a missing curve.
//
// One instance per engine context (reset when the context ends). Main thread only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hud/settings/HudStyles.h"
#include "platform/engine/Math.h"

namespace korvo {

class HudAniSetting;

class HudSetting {
 public:
  static constexpr const char* kTemplate = "HUD/HudConfig/HUDSetting";
  static constexpr int32_t kNumberKinds = 14;  // NumberAttibute entries, by number kind
  static constexpr int32_t kTitleKinds = static_cast<int32_t>(HUDTilteType::Tilte_Number);

  float m_fDurationTime = 2;
  float m_fCalbackTime = 1;
  bool m_bKeep1280x720 = true;
  float m_fTitleScaleMin = 0.1f;
  float m_fTitleScaleMax = 0.8f;
  float m_fNumberScaleMin = 0.8f;
  float m_fNumberScaleMax = 0.8f;
  float CameraNearDist = 6.5f;
  float CameraFarDist = 40;
  float m_fTitleOffsetY = 0.5f;
  int32_t m_nBloodBk = 0;
  int32_t m_nBloodRed = 0;
  int32_t m_nBloodGreen = 0;
  int32_t m_nBloodBlue = 0;
  int32_t m_nBloodBkWidth = 0;
  int32_t m_nBloodBkHeight = 0;
  int32_t m_nBloodWidth = 0;
  int32_t m_nBloodHeight = 0;
  float m_fTestBloodPos = 1;
  int32_t m_nTeamFlagPic = 0;
  int32_t m_nPKFlagPic = 0;
  int32_t m_nNpcMissionPic = 0;
  std::shared_ptr<std::array<int32_t, 10>> MeridianPic;  // digit sprites 0..9
  std::vector<HudAnimAttibute> NumberAttibute = std::vector<HudAnimAttibute>(kNumberKinds);
  std::vector<HudTitleLabelSet> TitleSets = std::vector<HudTitleLabelSet>(kTitleKinds);
  int32_t m_nTalkBk = 0;
  int32_t m_nTalkWidth = 300;
  int32_t TalkBorderWidth = 15;
  int32_t TalkBorderHeight = 20;
  int32_t m_nTalkBkOffsetY = -10;
  float m_fTalkShowTime = 5;
  float m_fTalkOffsetY = 0.2f;
  engine::Vector2 m_vTalkOffset;
  HudTitleArray TalkTitle;
  bool HideAllTitle = false;

  // The settings of the current context; the first use creates them and reads the template.
  static HudSetting& Instance();
  // Applies a component to the existing settings again; nothing before the first Instance.
  static void ApplySetting(const HudAniSetting& hudSetting);

  void InitSetting(const HudAniSetting& hudSetting);
  // The fallback for a missing or unusable template (see above).
  void InitDefaults();

  // The set of one kind of entry (a value outside the kinds is clamped into them).
  const HudTitleLabelSet& TitleSet(HUDTilteType type) const {
    const auto i = static_cast<size_t>(std::clamp(static_cast<int32_t>(type), 0, kTitleKinds - 1));
    return TitleSets[i];
  }
};

}  // namespace korvo
