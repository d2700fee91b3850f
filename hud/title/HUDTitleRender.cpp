/*
 * Keeps the overhead titles by id, spreads them over a batch for resting and one for moving
 * titles, and records their draw commands for the HUD camera. UpdateLogic and OnUpdateCameara both
 * lead to BaseUpdateLogic, which checks the camera, updates the bubbles and both batches, and
 * refills the command buffer when something changed. Changes such as opening the UI set flags that
 * the next update acts on. Titles whose transform is gone are gathered by id in
 * m_DelayReleaseTitles while batches or the map are walked, and released afterwards.
 */
#include "hud/title/HUDTitleRender.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/number/HUDNumberRender.h"
#include "hud/settings/HudSetting.h"
#include "hud/talk/HUDTalk.h"
#include "hud/update/UpdateManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Renderer.h"
#include "platform/text/Font.h"
#include "platform/text/FontLibrary.h"

namespace korvo {

namespace {

float SqrDistance(engine::Vector3 a, engine::Vector3 b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// The size of what the camera draws into; before its first draw the camera does not know it
// yet, the renderer does.
engine::Vector2 ScreenSize(const render::Camera& cam) {
  if (cam.targetWidth() > 0 && cam.targetHeight() > 0)
    return {static_cast<float>(cam.targetWidth()), static_cast<float>(cam.targetHeight())};
  if (const render::Renderer* r = render::Renderer::CurrentIfCreated())
    return {static_cast<float>(r->screenWidth()), static_cast<float>(r->screenHeight())};
  // With neither size known this falls back to the reference size BaseUpdateLogic divides by, so
  // both ratios come out as 1.
  return {1280, 720};
}

}  // namespace

HUDTitleRender& HUDTitleRender::Instance() {
  engine::Context& context = engine::Context::Current();
  if (HUDTitleRender* render = context.SlotIfCreated<HUDTitleRender>()) return *render;
  // The pool's and the HUD state's slots first, so the titles hand their quads back to a live pool
  // when the context destroys its slots in reverse order.
  HUDVertex::Pool();
  HUDMesh::State();  // outlives the meshes, which read it
  return context.Slot<HUDTitleRender>();
}

HUDTitleRender::~HUDTitleRender() {
  ReleaseCmmmandBuffer();
}

// Returns the new title's id, or 0 when there is no transform to follow. The first title also
// hooks up the late update and the font callback, each once. A later main title replaces the
// earlier one in m_tfMain.
int HUDTitleRender::RegisterTitle(engine::Transform* tf, float fOffsetY, bool bIsMain) {
  if (!tf) {
    engine::Console::Error("HUD: a title needs a transform to follow; none registered");
    return 0;
  }
  if (bIsMain) m_tfMain = tf;
  auto title = m_TitleStore.Make();
  title->m_tf = tf;
  title->m_bIsMain = bIsMain;
  title->m_vPos = tf->position();
  title->m_fOffsetY = fOffsetY;
  if (const render::Camera* cam = HUDMesh::GetHUDMainCamera()) {
    engine::Vector3 p = tf->position();
    p.y += HudSetting::Instance().m_fTitleOffsetY + fOffsetY;
    const engine::Vector3 sp = cam->WorldToScreenPoint(p);
    title->m_vScreenPos = {sp.x, sp.y};
    title->CaleCameraScale(cam->GetTransform().position());
  }
  const int id = ++m_nHudID;
  title->m_nTitleID = id;
  HUDTitleInfo* t = title.get();
  m_HudTitles[id] = std::move(title);
  // Counting registration as a move keeps a new title in the dynamic batch for at least
  // kRestSeconds. The main title goes to the static batch and stays there, as SwitchDynamieStatic
  // skips it.
  t->m_fLastMoveTime = engine::Time::time();
  (bIsMain ? m_StaticBatcher : m_DynamicBatcher).PushTitle(t);

  if (!m_bAddUpdate) {
    m_bAddUpdate = true;
    UpdateManager::AddLateUpdate(nullptr, 0, [this](float delta) { UpdateLogic(delta); });
  }
  if (!m_bInitFontCallback) {
    m_bInitFontCallback = true;
    HUDTitleBase::GetHUDTitleFont();
    fontRebuilt_ = text::FontLibrary::Current().fontTextureRebuilt.Subscribe(
        [this](text::Font* font) { OnAllFontChanged(font); });
  }
  return id;
}

HUDTitleInfo* HUDTitleRender::GetTitle(int nTitleID) const {
  const auto it = m_HudTitles.find(nTitleID);
  return it == m_HudTitles.end() ? nullptr : it->second.get();
}

void HUDTitleRender::ReleaseTitle(int nTitleID) {
  const auto it = m_HudTitles.find(nTitleID);
  if (it == m_HudTitles.end()) return;
  HUDTitleInfo* title = it->second.get();
  if (title->m_nTitleID != nTitleID) {
    engine::Console::Error(kIllegalRelease);
    return;
  }
  if (title->m_bIsMain) m_tfMain = nullptr;
  // The batch lets go of the title while its quads still exist; OnRelease then clears them. The
  // other way round, the meshes could keep quads already given up.
  if (title->m_pBatcher) title->m_pBatcher->EraseTitle(title);
  title->OnRelease();
  m_HudTitles.erase(it);
}

// Titles that OnLeaveGame took out of their batch come back through the static one. Their uvs are
// refreshed because OnAllFontChanged goes through the batches, so a title without a batch misses
// any font rebuild in between.
void HUDTitleRender::OnEnterGame() {
  HUDMesh::OnEnterGame();
  m_nUpdateVer = m_nCameraUpdateVer = m_nBaseUpdateVer = 0;
  text::Font* font = HUDTitleBase::GetHUDTitleFont();
  for (auto& [id, title] : m_HudTitles) {
    if (title->m_pBatcher) continue;
    m_StaticBatcher.PushTitle(title.get());
    if (font) title->RebuildCharUV(*font);
  }
}

// The titles stay registered; they just lose their batch, and their quads leave the meshes before
// those are released.
void HUDTitleRender::OnLeaveGame() {
  for (auto& [id, title] : m_HudTitles)
    if (title->m_pBatcher) title->m_pBatcher->EraseTitle(title.get());
  HUDMesh::OnLeaveGame();
  if (HUDNumberRender* numbers = engine::Context::Current().SlotIfCreated<HUDNumberRender>())
    numbers->OnLeaveGame();
  m_DynamicBatcher.m_MeshRender.Release();
  m_StaticBatcher.m_MeshRender.Release();
  ReleaseCmmmandBuffer();
}

void HUDTitleRender::OnOpenUI() {
  m_bOpenUI = true;
  m_bMeshDirty = true;
  ReleaseCmmmandBuffer();
}

void HUDTitleRender::OnCloseUI() {
  m_bOpenUI = false;
  m_bMeshDirty = true;
}

void HUDTitleRender::ShowAllTitle(bool bShowAllTitle) {
  HudSetting::Instance().HideAllTitle = !bShowAllTitle;
  m_bMeshDirty = true;
}

void HUDTitleRender::OnStartScreenDark(float fTime) {
  m_bStartDark = true;
  m_fStartDarkTime = engine::Time::time();
  // The dark state ends by itself one second after the given time if OnEndScreenDark does not come
  // first: for an fTime of 2, the update lifts it after 3 seconds.
  m_fDarkTime = fTime + 1;
  m_bMeshDirty = true;
  ReleaseCmmmandBuffer();
}

void HUDTitleRender::OnEndScreenDark() {
  m_bStartDark = false;
  m_bMeshDirty = true;
}

void HUDTitleRender::OnEndMovie() {
  m_bOpenUI = false;
  m_bStartDark = false;
  HudSetting::Instance().HideAllTitle = false;
  m_bMeshDirty = true;
}

void HUDTitleRender::ApplySetting(const HudAniSetting* /*hudSetting*/) {
  for (auto& [id, title] : m_HudTitles) title->RebuildForEditor();
  m_bMeshDirty = true;
}

// Each caller keeps its own counter and runs the frame update only when it differs from the
// frame update's: with one call of each per frame, in either order, it runs once.
void HUDTitleRender::UpdateLogic(float /*delta*/) {
  // With all counters at 5, the first caller goes to 6, differs from 5 and runs the update, which
  // makes the base 6. The second caller then also reaches 6, finds it equal and returns.
  if (++m_nUpdateVer == m_nBaseUpdateVer) return;
  BaseUpdateLogic();
  m_nUpdateVer = m_nBaseUpdateVer;
}

void HUDTitleRender::OnUpdateCameara() {
  if (++m_nCameraUpdateVer == m_nBaseUpdateVer) return;
  BaseUpdateLogic();
  m_nCameraUpdateVer = m_nBaseUpdateVer;
}

void HUDTitleRender::BaseUpdateLogic() {
  // Counted before the camera check, so the callers' counters stay in step also while there is no
  // HUD camera.
  ++m_nBaseUpdateVer;
  render::Camera* cam = HUDMesh::GetHUDMainCamera();
  if (!cam) return;
  const auto started = std::chrono::steady_clock::now();
  const float now = engine::Time::time();
  const engine::Transform& camTf = cam->GetTransform();
  const engine::Vector3 camPos = camTf.position();
  const engine::Vector3 euler = camTf.localEulerAngles();
  // The distances are squared, so the limit of 0.000001 stands for a change of 0.001 in position
  // or angles.
  bool cameraMoved = SqrDistance(camPos, m_vLastCameraPos) > 0.000001f ||
                     SqrDistance(euler, m_vLastEulerAngles) > 0.000001f;
  bool redraw = m_bMeshDirty;
  if (m_oldCamera.Get() != cam) {
    m_oldCamera = cam;
    cameraMoved = redraw = true;
  }
  bool bCameraDirty = false;
  if (cameraMoved) {
    m_vLastCameraPos = camPos;
    m_vLastEulerAngles = euler;
    m_fLastCheckMoveTime = now;
    const engine::Vector2 screen = ScreenSize(*cam);
    // The larger ratio wins: 1600 x 720 gives 1.25 and 1, so 1.25 is multiplied by the camera
    // scale setting.
    const float scale = std::max(screen.x / 1280.0f, screen.y / 720.0f) * HUDMesh::s_fCameraScale();
    HUDMesh::s_fCameraScaleX() = HUDMesh::s_fCameraScaleY() = scale;
    CaleNumberScale(camPos);
    bCameraDirty = true;
  } else if (now > m_fLastCheckMoveTime + kBatchCheckSeconds) {
    // Titles change batch only while the camera rests, and each camera move restarts the wait.
    // During such moves ApplyMove does not stamp move times, so they would say little about which
    // titles are moving.
    SwitchDynamieStatic();
  }

  // None before the first bubble.
  HUDTalkRender* talk = engine::Context::Current().SlotIfCreated<HUDTalkRender>();
  if (talk) talk->UpdateLogic(bCameraDirty, camPos);
  const bool hideAll = HudSetting::Instance().HideAllTitle;
  if (hideAll != m_bHideAllTitle) {
    m_bHideAllTitle = hideAll;
    redraw = true;
  } else if (talk && talk->IsMeshDirty()) {
    redraw = true;
  }

  m_StaticBatcher.UpdateLogic(bCameraDirty, camPos, m_DelayReleaseTitles);
  m_DynamicBatcher.UpdateLogic(bCameraDirty, camPos, m_DelayReleaseTitles);
  redraw = redraw || m_StaticBatcher.m_MeshRender.m_bMeshDirty ||
           m_DynamicBatcher.m_MeshRender.m_bMeshDirty;

  if (m_bOpenUI != m_bOldOpenUI) {
    m_bOldOpenUI = m_bOpenUI;
    redraw = true;
  }
  if (m_bStartDark != m_bOldStartDark) {
    m_bOldStartDark = m_bStartDark;
    redraw = true;
  } else if (m_bStartDark && now > m_fStartDarkTime + m_fDarkTime) {
    m_bStartDark = false;  // redrawn on the next frame update
  }

  // The field is tested again, apart from redraw, because SwitchDynamieStatic may have set it
  // after redraw was read. Clearing it before the refill keeps the next frame from drawing again
  // without need.
  if (m_bMeshDirty) {
    m_bMeshDirty = false;
    FillMeshRender();
  } else if (redraw) {
    FillMeshRender();
  }
  // Titles whose characters went: their quads already left the meshes above.
  ReleaseDelayed();
  m_dLastUpdateMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void HUDTitleRender::CaleNumberScale(engine::Vector3 vCameraPos) {
  if (!m_tfMain) return;
  const HudSetting& s = HudSetting::Instance();
  const float dist = std::sqrt(SqrDistance(vCameraPos, m_tfMain->position()));
  const float range = s.CameraFarDist - s.CameraNearDist;
  const float t = std::clamp(range != 0 ? (dist - s.CameraNearDist) / range : 0.0f, 0.0f, 1.0f);
  HUDMesh::s_fNumberScale() = 1 / (t * s.m_fNumberScaleMin + (1 - t) * s.m_fNumberScaleMax);
}

// The title must be in a batch already. It leaves that one first, as it can belong to just one,
// and its quads enter the new meshes at once, so it does not vanish for a frame.
void HUDTitleRender::MoveToBatcher(HUDTitleInfo* title, HUDTitleBatcher& to) {
  title->m_pBatcher->EraseTitle(title);
  to.SwitchPushTitle(title);
  m_bMeshDirty = true;
}

void HUDTitleRender::SwitchDynamieStatic() {
  const float now = engine::Time::time();
  m_fLastCheckMoveTime = now;
  text::Font* font = HUDTitleBase::GetHUDTitleFont();
  for (auto& [id, owned] : m_HudTitles) {
    HUDTitleInfo* title = owned.get();
    // Releasing here would erase from m_HudTitles while the loop walks it, so the id is noted and
    // handled after the loop.
    if (!title->m_tf) {
      m_DelayReleaseTitles.Add(id);
      continue;  // released below: no batch to move it to
    }
    if (title->m_bIsMain) continue;
    if (!title->m_pBatcher) {
      m_StaticBatcher.PushTitle(title);
      if (font) title->RebuildCharUV(*font);
    }
    // Both comparisons are strict, so a title exactly kRestSeconds after its last move stays where
    // it is.
    if (title->m_pBatcher == &m_StaticBatcher && now < title->m_fLastMoveTime + kRestSeconds)
      MoveToBatcher(title, m_DynamicBatcher);
    else if (title->m_pBatcher == &m_DynamicBatcher && now > title->m_fLastMoveTime + kRestSeconds)
      MoveToBatcher(title, m_StaticBatcher);
  }
  ReleaseDelayed();
}

// The list holds ids, not pointers, so an id noted twice does no harm: ReleaseTitle ignores one it
// no longer finds.
void HUDTitleRender::ReleaseDelayed() {
  for (int i = m_DelayReleaseTitles.size - 1; i >= 0; --i) ReleaseTitle(m_DelayReleaseTitles[i]);
  m_DelayReleaseTitles.Clear();
}

void HUDTitleRender::ReleaseCmmmandBuffer() {
  if (!m_cmdBuffer) return;
  if (render::Camera* cam = m_renderCameara.Get())
    cam->RemoveCommandBuffer(render::CameraEvent::AfterEffects, m_cmdBuffer);
  m_cmdBuffer->Clear();
  m_renderCameara = nullptr;
}

// The buffer comes off its camera before it is cleared and goes back on only if something was
// recorded, so it is never attached twice. Setting m_renderCameara to null marks it as detached on
// the early return too.
void HUDTitleRender::FillMeshRender() {
  if (m_renderCameara) {
    m_renderCameara->RemoveCommandBuffer(render::CameraEvent::AfterEffects, m_cmdBuffer);
  } else if (!m_cmdBuffer) {
    m_cmdBuffer = std::make_shared<render::CommandBuffer>("HUDTitle");
  }
  m_cmdBuffer->Clear();
  m_renderCameara = nullptr;
  if (m_bOpenUI || m_bStartDark) {
    // Nothing is recorded, yet the dirty state is handled: else every frame would refill.
    m_DynamicBatcher.m_MeshRender.OnCacelRender();
    m_StaticBatcher.m_MeshRender.OnCacelRender();
    if (HUDTalkRender* talk = engine::Context::Current().SlotIfCreated<HUDTalkRender>())
      talk->OnCacelRender();
    return;
  }
  if (m_bHideAllTitle) {
    m_DynamicBatcher.m_MeshRender.OnCacelRender();
    m_StaticBatcher.m_MeshRender.OnCacelRender();
  } else {
    // The recording order is the drawing order: moving titles, then resting ones with the main
    // title, then the bubbles on top.
    m_DynamicBatcher.m_MeshRender.RenderTo(*m_cmdBuffer);
    m_StaticBatcher.m_MeshRender.RenderTo(*m_cmdBuffer);
  }
  // Bubbles are drawn also while titles are hidden.
  if (HUDTalkRender* talk = engine::Context::Current().SlotIfCreated<HUDTalkRender>())
    talk->TryRenderTalk(*m_cmdBuffer);
  if (m_cmdBuffer->empty()) return;
  if (render::Camera* cam = HUDMesh::GetHUDMainCamera()) {
    cam->AddCommandBuffer(render::CameraEvent::AfterEffects, m_cmdBuffer);
    m_renderCameara = cam;
  }
}

void HUDTitleRender::OnAllFontChanged(text::Font* font) {
  text::Font* titleFont = HUDTitleBase::GetHUDTitleFont();
  if (!font || !titleFont || font != titleFont) return;
  m_StaticBatcher.OnAllFontChanged(font);
  m_DynamicBatcher.OnAllFontChanged(font);  // the bubbles follow the rebuild themselves
}

int HUDTitleRender::DrawCallCount() const {
  return m_renderCameara && m_cmdBuffer ? m_cmdBuffer->size() : 0;
}

}  // namespace korvo
