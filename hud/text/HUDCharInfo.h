#pragma once
// Records of parsed HUD mark-up: one HUDCharInfo per glyph, icon, animated sprite, space or line
// break; one UIFontCustomObject per link; and UIFontUnit, the public unit record offered to the
// game logic.

#include <cstdint>
#include <string>

#include "platform/engine/Math.h"

namespace korvo {

enum class UIFontUnitType : int32_t {
  UnitType_Char = 0,
  UnitType_Icon = 1,
  UnitType_Gif = 2,
  UnitType_Link = 3,
  UnitType_Space = 4,
  UnitType_Enter = 5,
};

enum class UIHyperlinkType : int32_t { None = 0, Underline = 1, Underline_Flash = 2 };

struct HUDCharInfo {
  UIFontUnitType CharType = UIFontUnitType::UnitType_Char;
  bool bChar = false;         // drawn as a glyph of ch
  bool bCustomColor = false;  // CustomColor applies
  char16_t ch = 0;            // the character; line feed for a line break
  int32_t SpriteID = 0;       // icon: sprite id; animated sprite: gif id
  int16_t SpriteWidth = 0;    // from the mark-up; the layouts write measured sizes here
  int16_t SpriteHeight = 0;
  engine::Color32 CustomColor;
  int32_t nX = 0;  // position and line, written by the layouts
  int32_t nY = 0;
  int32_t nLine = 0;
};

struct UIFontCustomObject {
  UIFontUnitType m_type = UIFontUnitType::UnitType_Link;
  int32_t m_nIconID = 0;
  std::string m_szLink;
  std::string m_szCustomDesc;
  UIHyperlinkType m_HyperlinkType = UIHyperlinkType::None;
};

struct UIFontUnit {
  int32_t m_nX = 0;
  int32_t m_nY = 0;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nLineHeight = 0;
  UIFontUnitType m_type = UIFontUnitType::UnitType_Char;
  int32_t m_nIconID = 0;
  int32_t m_nObjIndex = 0;
  int32_t m_nRow = 0;
  int32_t m_nCharPos = 0;
  char16_t m_ch = 0;
  engine::Color32 m_color1, m_color2, m_color3, m_color4;
  bool m_bCustomColor = false;
  bool m_bZoom = false;

  // Summed in 64 bits and wrapped to 32, so extreme values set by the game logic never overflow.
  int32_t right() const { return static_cast<int32_t>(int64_t{m_nX} + m_nWidth); }
  int32_t bottom() const { return static_cast<int32_t>(int64_t{m_nY} + m_nHeight); }
  int32_t midX() const { return static_cast<int32_t>(int64_t{m_nX} + m_nWidth / 2); }
};

}  // namespace korvo
