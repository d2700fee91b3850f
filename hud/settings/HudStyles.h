#pragma once
// Value types of the HUD settings: the style of one kind of title entry (HudTitleAttribute), the
// animation of one kind of floating number (HudAnimAttibute) and a set of styles by colour index
// (HudTitleLabelSet).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/AnimationCurve.h"
#include "platform/engine/Math.h"

namespace korvo {

enum class HUDTilteType : int32_t {
  PlayerName = 0,
  PlayerPrestige = 1,
  PlayerCorp = 2,
  PlayerDesignation = 3,
  MonsterName = 4,
  ItemName = 5,
  PetName = 6,
  Blood = 7,
  PKFlag = 8,
  HeadIcon = 9,
  Tilte_Number = 10,  // the number of kinds
};

enum class HUDAlignType : int32_t { align_left = 0, align_center = 1, align_right = 2 };

enum class HUDBloodType : int32_t {
  Blood_None = 0,
  Blood_Red = 1,
  Blood_Green = 2,
  Blood_Blue = 3
};

struct HudTitleAttribute {
  enum class Effect : int32_t { None = 0, Shadow = 1, Outline = 2 };

  Effect Style = Effect::None;
  engine::Color32 clrShadow{0, 0, 0, 255};
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  engine::Color clrLeftUp = engine::Color::white();
  engine::Color clrLeftDown = engine::Color::white();
  engine::Color clrRightUp = engine::Color::white();
  engine::Color clrRightDown = engine::Color::white();
  int32_t CharGap = 0;
  int32_t LineGap = 0;
  int32_t Height = 0;
  HUDAlignType AlignType = HUDAlignType::align_center;
  int32_t LockMaxHeight = 0;
  int32_t SpriteReduceHeight = 0;
  int32_t SpriteOffsetY = 0;
  int32_t FontOffsetY = 0;
};

using HudTitleArray = std::shared_ptr<std::vector<HudTitleAttribute>>;
using CurveRef = std::shared_ptr<engine::AnimationCurve>;

// Copies share their curves.
struct HudAnimAttibute {
  CurveRef AlphaCurve;
  CurveRef ScaleCurve;
  CurveRef MoveCurve;
  float OffsetX = 0;
  float OffsetY = 0;
  float GapTime = 0;
  int32_t SpriteGap = 0;
  HUDAlignType AlignType = HUDAlignType::align_left;
  bool ScreenAlign = false;
  HUDAlignType ScreenAlignType = HUDAlignType::align_left;

  // Flat curves over `duration` seconds: alpha 1, scale 1, no move. What a number shows when
  // nothing was authored for it.
  static HudAnimAttibute Flat(float duration);
};

struct HudTitleLabelSet {
  HudTitleArray m_pData;

  HudTitleLabelSet() = default;
  // A set holding a copy of one style.
  explicit HudTitleLabelSet(const HudTitleAttribute& p)
      : m_pData(std::make_shared<std::vector<HudTitleAttribute>>(1, p)) {}
  // A set that uses the given array itself.
  explicit HudTitleLabelSet(HudTitleArray pArray) : m_pData(std::move(pArray)) {}

  // The style at nIndex, a negative index taken as 0 and one past the end as the last; the
  // default style for a set without styles.
  HudTitleAttribute GetTitle(int32_t nIndex) const;
};

}  // namespace korvo
