#pragma once
// The HUD settings the distance scale of a title reads: camera near and far distances and the
// title scale at each.

namespace korvo {

struct TitleScaleSettings {
  float CameraNearDist = 6.5f;
  float CameraFarDist = 40;
  float m_fTitleScaleMin = 0.1f;
  float m_fTitleScaleMax = 0.8f;

  static TitleScaleSettings Current() { return {}; }
};

}  // namespace korvo
