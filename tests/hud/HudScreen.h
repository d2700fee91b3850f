#pragma once
// The renderer on a small screen for HUD pixel tests, with the HUD's camera scale at 1 (HUD
// pixels are screen pixels).

#include <gtest/gtest.h>

#include "hud/mesh/HUDMesh.h"
#include "platform/render/Renderer.h"

namespace korvo::test {

inline void OpenHudScreen(int width, int height) {
  render::Renderer& r = render::Renderer::Current();
  ASSERT_TRUE(r.available()) << r.unavailableReason();
  r.SetScreenSize(width, height);
  HUDMesh::s_fCameraScaleX() = HUDMesh::s_fCameraScaleY() = 1;
}

}  // namespace korvo::test
