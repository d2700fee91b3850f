#pragma once
// The HUD's one late tick and the game logic's switches that span its renderers. Late in each
// frame (one entry in UpdateManager's late list) it runs the titles' frame update with the talk
// bubbles inside it (stepped after the camera check, before the batches; recorded after the
// titles into the titles' buffer), then the floating numbers' tick. The titles run from their
// first registration on, the bubbles only within the titles' update, the numbers from their
// first number until they idle (HUDNumberRender).
//
// OnEnterGame registers the tick once per engine context; the game logic enters and leaves the
// game here, not on a single renderer, so that every renderer follows. Main thread only.

namespace korvo {

class HUDTitleRender;

class HUDFrame {
 public:
  // The HUD camera on, titles out of a batch into the static one (HUDTitleRender::OnEnterGame),
  // and the late tick registered.
  static void OnEnterGame();
  // Titles out of their batches, the HUD camera forgotten, meshes and buffers released
  // (HUDTitleRender::OnLeaveGame), then the live floating numbers dropped.
  static void OnLeaveGame();
  // Runs the titles' frame update now (after the game moved the camera) unless it already ran.
  static void OnUpdateCameara();
  // The late tick.
  static void UpdateLogic(float delta);

  bool m_bAddUpdate = false;  // the late tick is registered

 private:
  static void BaseUpdateLogic(HUDTitleRender& titles);
};

}  // namespace korvo
