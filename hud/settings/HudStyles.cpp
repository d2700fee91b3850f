/*
 * Provides the fallback number animation and the clamped style lookup for the HUD settings.
 */
#include "hud/settings/HudStyles.h"

namespace korvo {

HudAnimAttibute HudAnimAttibute::Flat(float duration) {
  HudAnimAttibute a;
  a.AlphaCurve =
      std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Constant(0, duration, 1.0f));
  a.ScaleCurve =
      std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Constant(0, duration, 1.0f));
  a.MoveCurve =
      std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Constant(0, duration, 0.0f));
  a.AlignType = HUDAlignType::align_center;
  a.ScreenAlignType = HUDAlignType::align_center;
  return a;
}

HudTitleAttribute HudTitleLabelSet::GetTitle(int32_t nIndex) const {
  if (!m_pData || m_pData->empty()) return HudTitleAttribute{};
  // The empty case is handled above, so `last` is at least 0. With three styles, index 7 gives
  // style 2 and -1 gives style 0.
  const auto last = static_cast<int32_t>(m_pData->size()) - 1;
  if (nIndex < 0) nIndex = 0;
  if (nIndex > last) nIndex = last;
  return (*m_pData)[static_cast<size_t>(nIndex)];
}

}  // namespace korvo
