#pragma once
// One floating number (damage, healing, gains): a row of atlas sprites (an optional head word,
// an optional sign, the digits) over a character, with the animated move, scale and alpha it
// shows this frame. Entries are pooled by HUDNumberRender and recycled, never freed while it
// lives; their quads come from the shared quad pool and go back there in ReleaseVertex.

#include <array>
#include <cstdint>
#include <string_view>

#include "containers/BetterList.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace engine {
class Transform;
}

namespace korvo {

class HUDVertex;

// Number kinds; the value indexes every per-kind table.
enum class HUDNumberRenderType : int32_t {
  HUD_SHOW_EXP_ADD = 0,
  HUD_SHOW_LIFE_EXP = 1,
  HUD_SHOW_MONEY_ADD = 2,
  HUD_SHOW_XINFA = 3,
  HUD_SHOW_HP_HURT = 4,
  HUD_SHOW_COMMON_ATTACK = 5,
  HUD_SHOW_CT_ATTACKED = 6,
  HUD_SHOW_CT_ATTACK = 7,
  HUD_SHOW_ABSORB = 8,
  HUB_SHOW_DODGE = 9,
  HUD_SHOW_RECOVER_HP = 10,
  HUD_SHOW_PET_ATTACK = 11,
  HUD_SHOW_GOLD_ADD = 12,
  HUD_SHOW_NuQi = 13,
  HUD_SHOW_NUMBER = 14,  // the number of kinds
};

// The sprite ids of one kind, resolved once by name; 0 where the atlas lacks the sprite.
struct HUDSprtieSetting {
  int32_t m_nHeadID = 0;
  int32_t m_nAddID = 0;
  int32_t m_nSubID = 0;
  std::array<int32_t, 10> m_NumberID{};

  // Head sprite `szHead` (none for an empty name), prefix + "+", prefix + "-", prefix + "0".."9".
  void InitNumber(std::string_view szHead, std::string_view szPrefix);
};

class HUDNumberEntry {
 public:
  engine::Ref<engine::Transform> m_tf;
  HUDNumberEntry* m_pNext = nullptr;
  HUDNumberRenderType m_nType = HUDNumberRenderType::HUD_SHOW_EXP_ADD;
  engine::Vector3 m_vPos;
  engine::Vector2 m_vScreenPos;
  engine::Vector2 m_vMove;
  float m_fAniScale = 1;
  float m_fScale = 1;
  float m_fAlpha = 1;
  BetterList<HUDVertex*> m_aSprite;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nSpriteGap = 0;
  float m_fConsumeTime = 0;
  bool m_bStop = false;

  HUDNumberEntry() = default;
  HUDNumberEntry(const HUDNumberEntry&) = delete;
  HUDNumberEntry& operator=(const HUDNumberEntry&) = delete;

  void reset();
  // Every quad leaves its mesh and returns to the quad pool.
  void ReleaseVertex();
  // Follows a moving transform (kinds placed on the screen stay where they are): true when the
  // anchor moved, and then the screen position and distance scale are new too.
  bool UpdateScreenPos(bool bScreenAlign);
  void CaleCameraScale(engine::Vector3 vCameraPos);

  // Appends a quad of the sprite at its natural size at the running width. A sprite the atlas
  // lacks makes no quad (null), so a recycled quad never shows a stale shape in the row.
  HUDVertex* PushSprite(int32_t nSpriteID);
  void MakeLeft();
  void MakeCenter();
  void MakeRight();

 private:
  // Shifts every quad left by `dx` and centres it vertically on the tallest sprite.
  void Align(int32_t dx);
};

}  // namespace korvo
