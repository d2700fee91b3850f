/*
 * Switches the HUD renderers on entering and leaving the game and steps them from one late update.
 * The camera call and the late tick both lead to BaseUpdateLogic, and version counters on the
 * titles keep the second from repeating the first. The tick looks renderers up without creating
 * them.
 */
#include "hud/frame/HUDFrame.h"

#include "hud/number/HUDNumberRender.h"
#include "hud/talk/HUDTalk.h"
#include "hud/title/HUDTitleRender.h"
#include "hud/update/UpdateManager.h"
#include "platform/engine/Context.h"

namespace korvo {

void HUDFrame::OnEnterGame() {
  HUDTitleRender::Instance().OnEnterGame();
  HUDFrame& frame = engine::Context::Current().Slot<HUDFrame>();
  // OnLeaveGame keeps the flag set, so entering again adds no second tick.
  if (frame.m_bAddUpdate) return;
  frame.m_bAddUpdate = true;
  UpdateManager::AddLateUpdate(nullptr, 0, &HUDFrame::UpdateLogic);
}

void HUDFrame::OnLeaveGame() {
  HUDTitleRender::Instance().OnLeaveGame();
  if (HUDNumberRender* numbers = engine::Context::Current().SlotIfCreated<HUDNumberRender>())
    numbers->OnLeaveGame();
}

// Each caller keeps its own counter and runs the frame update only when it differs from the
// frame update's: with one call of each per frame, in either order, it runs once.
void HUDFrame::OnUpdateCameara() {
  HUDTitleRender& titles = HUDTitleRender::Instance();
  if (++titles.m_nCameraUpdateVer == titles.m_nBaseUpdateVer) return;
  BaseUpdateLogic(titles);
  // Also takes back the step above when the update left the base version unchanged.
  titles.m_nCameraUpdateVer = titles.m_nBaseUpdateVer;
}

void HUDFrame::UpdateLogic(float delta) {
  engine::Context& context = engine::Context::Current();
  HUDTitleRender* titles = context.SlotIfCreated<HUDTitleRender>();
  // The counter steps only once the titles are registered, as the earlier tests short-circuit.
  if (titles && titles->m_bAddUpdate && ++titles->m_nUpdateVer != titles->m_nBaseUpdateVer) {
    BaseUpdateLogic(*titles);
    titles->m_nUpdateVer = titles->m_nBaseUpdateVer;
  }
  HUDNumberRender* numbers = context.SlotIfCreated<HUDNumberRender>();
  if (numbers && numbers->m_bAddUpdateLogic) numbers->UpdateLogic(delta);
}

void HUDFrame::BaseUpdateLogic(HUDTitleRender& titles) {
  HUDTitleRender::FrameUpdate f;
  if (!titles.BeginUpdate(f)) return;
  // None before the first bubble.
  HUDTalkRender* talk = engine::Context::Current().SlotIfCreated<HUDTalkRender>();
  if (talk) {
    // Bubbles step before EndUpdate, which receives their dirty flag in f.
    talk->UpdateLogic(f.bCameraDirty, f.vCameraPos);
    f.bTalkDirty = talk->IsMeshDirty();
  }
  titles.EndUpdate(f);
  if (talk && f.record == HUDTitleRender::FrameUpdate::Record::Hidden) talk->OnCacelRender();
  // Follows EndUpdate so the bubbles' commands land behind the titles' in the same buffer.
  if (talk && f.record == HUDTitleRender::FrameUpdate::Record::Titles)
    talk->TryRenderTalk(*titles.m_cmdBuffer);
  titles.FinishUpdate(f);
}

}  // namespace korvo
