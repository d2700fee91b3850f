#pragma once
// The authored HUD settings: one component on the settings template HUD/HudConfig/HUDSetting,
// read once into HudSetting. Registered with the type registry as "HudAniSetting" so that
// documents can carry it; HudSetting reads it from the template without placing the template.
//
// Document forms of the compound fields:
//   curve              [[time, value], [time, value, inTangent, outTangent], ...]
//   HudAnimAttibute    {"AlphaCurve": curve, "ScaleCurve": curve, "MoveCurve": curve,
//                       "OffsetX", "OffsetY", "GapTime", "SpriteGap", "AlignType",
//                       "ScreenAlign", "ScreenAlignType"}
//   HudTitleAttribute  {"Style": 0|1|2, "clrShadow": [r,g,b,a] (0..255), "OffsetX", "OffsetY",
//                       "clrLeftUp", "clrLeftDown", "clrRightUp", "clrRightDown": [r,g,b,a]
//                       (0..1), "CharGap", "LineGap", "Height", "AlignType", "LockMaxHeight",
//                       "SpriteReduceHeight", "SpriteOffsetY", "FontOffsetY"}
//   style array        [HudTitleAttribute, ...]
// Members a document leaves out keep their defaults; a value that does not fit is logged and
// skipped.

#include <string>

#include "hud/settings/HudStyles.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/TypeRegistry.h"

namespace korvo {

class HudAniSetting : public engine::Component {
 public:
  static constexpr const char* kTypeName = "HudAniSetting";
  // Registers the type with the current context's registry (once per context).
  static void RegisterType();

  float m_fDurationTime = 2;
  float m_fCalbackTime = 1;
  bool m_bKeep1280x720 = true;

  HudAnimAttibute HurtAnimAttibute;
  HudAnimAttibute CommonAnimAttibute;
  HudAnimAttibute CtAnimAttibute;
  HudAnimAttibute RecoverAnimAttibute;
  HudAnimAttibute ExpAnimAttibute;
  HudAnimAttibute LifeExpAnimAttibute;
  HudAnimAttibute AbsorbAnimAttibute;
  HudAnimAttibute DodgeAnimAttibute;
  HudAnimAttibute MoneyAnimAttibute;
  HudAnimAttibute XinfaAnimAttibute;
  HudAnimAttibute CtedAnimAttibute;
  HudAnimAttibute PetDemAnimAttibute;
  HudAnimAttibute NuQiAnimAttibute;

  float m_fTitleScaleMin = 0.1f;
  float m_fTitleScaleMax = 0.8f;
  float m_fTitleOffsetY = 0.5f;
  float m_fNumberScaleMin = 0.8f;
  float m_fNumberScaleMax = 0.8f;
  float CameraNearDist = 6.5f;
  float CameraFarDist = 40;

  std::string m_szBloodBk;
  std::string m_szBloodRed;
  std::string m_szBloodGreen;
  std::string m_szBloodBlue;
  int32_t m_nBloodBkWidth = 0;
  int32_t m_nBloodBkHeight = 0;
  int32_t m_nBloodWidth = 0;
  int32_t m_nBloodHeight = 0;
  float m_fTestBloodPos = 1;

  std::string TeamFlagSprite;
  std::string PKFlagSprite;
  std::string NpcMessionSprite;
  std::string MeridianNumbHeader;  // digit sprites are this prefix + "0" .. "9"

  HudTitleAttribute PlayerCorp;
  HudTitleAttribute ItemName;
  HudTitleAttribute PetName;
  HudTitleAttribute Blood;
  HudTitleAttribute PKFlag;
  HudTitleAttribute HeadIcon;
  HudTitleArray PlayerTitle;
  HudTitleArray PrestigeTitle;
  HudTitleArray DesignationTitle;
  HudTitleArray MonsterTitle;

  std::string m_szTalkBk;
  int32_t m_nTalkWidth = 300;
  int32_t TalkBorderWidth = 15;
  int32_t TalkBorderHeight = 20;
  int32_t m_nTalkBkOffsetY = -10;
  float m_fTalkShowTime = 5;
  float m_fTalkOffsetY = 0.2f;
  engine::Vector2 m_vTalkOffset;
  HudTitleArray TalkTitle;

  bool HideAllTitle = false;
  bool CopyFirst = false;
  bool bRefresh = false;
};

// Readers of the compound document forms above; false (target unchanged) when the value does
// not fit.
bool ReadCurve(const engine::Json& v, CurveRef& out);
bool ReadAnimAttribute(const engine::Json& v, HudAnimAttibute& out);
bool ReadTitleAttribute(const engine::Json& v, HudTitleAttribute& out);
bool ReadTitleArray(const engine::Json& v, HudTitleArray& out);

}  // namespace korvo
