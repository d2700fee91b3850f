/*
 * Spawns floating numbers, animates them in a late tick and keeps their command buffer on the HUD
 * camera only while there is something to show. AddHudNumber places an entry, lays out its quads
 * and pushes each into the mesh of its atlas; UpdateLogic then animates the live entries, frees
 * finished ones and has FillMeshRender refill the meshes and record the buffer again when needed.
 * Entries move between the live and the free list through `m_pNext`, while `entries_` owns them
 * throughout. The UI, dark and movie flags together refuse new numbers and keep the buffer off the
 * camera.
 */
#include "hud/number/HUDNumberRender.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "hud/update/UpdateManager.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Renderer.h"

namespace korvo {

namespace {

// The sprite names of one kind. With `wordOnly` the row ends after the head word, so the value
// passed in is not drawn.
struct KindSprites {
  const char* head;
  const char* prefix;
  bool wordOnly;
};

// Indexed by the HUDNumberRenderType value, so the rows must keep the enum's order.
constexpr KindSprites kKindSprites[HUDNumberRender::kKinds] = {
    {"经验", "green", false}, {"历练", "green", false}, {"铜钱", "green", false},
    {"心法", "green", false}, {"", "white", false},     {"", "white", false},
    {"被爆击", "red", false}, {"暴击", "red", false},   {"吸收", "green", true},
    {"闪避", "green", true},  {"", "green", false},     {"", "green", false},
    {"money", "green", true}, {"怒气", "yellow", false}};

// Largest change of alpha, scale or move that is not written to the quads. The comparison is with
// the last written values, so slow drift adds up until it passes this limit.
constexpr float kChange = 0.0001f;

// The screen the numbers are placed on: the camera's target, or the renderer's screen before the
// camera's first frame sized it.
engine::Vector2 ScreenSize(const render::Camera& cam) {
  int w = cam.targetWidth(), h = cam.targetHeight();
  if (w <= 0 || h <= 0) {
    if (const render::Renderer* r = render::Renderer::CurrentIfCreated()) {
      w = r->screenWidth();
      h = r->screenHeight();
    }
  }
  // With no size known the reference size is used, which makes the screen scale 1 before the
  // number scale.
  if (w <= 0 || h <= 0) return {HUDNumberRender::kRefWidth, HUDNumberRender::kRefHeight};
  return {static_cast<float>(w), static_cast<float>(h)};
}

// Registration and removal both build their callback here, so they name the same object and
// method.
OnUpdate TickOf(HUDNumberRender* self) {
  return OnUpdate::Bind(self, &HUDNumberRender::UpdateLogic);
}

}  // namespace

HUDNumberRender& HUDNumberRender::Instance() {
  engine::Context& context = engine::Context::Current();
  if (HUDNumberRender* render = context.SlotIfCreated<HUDNumberRender>()) return *render;
  // The pool's and the HUD state's slots first, so its meshes and quads are released while the pool
  // still exists (the context destroys its slots in reverse order).
  HUDVertex::Pool();
  HUDMesh::State();  // outlives the meshes, which read it
  return context.Slot<HUDNumberRender>();
}

HUDNumberRender::HUDNumberRender()
    : s_cmdBuffer(std::make_shared<render::CommandBuffer>("HUDNumber")) {}

HUDNumberRender::~HUDNumberRender() {
  ReleaseCmmmandBuffer();
  // The callback holds a bare pointer to this object, so it must leave the update list before the
  // object goes.
  if (m_bAddUpdateLogic) UpdateManager::DelLateUpdate(TickOf(this));
  for (auto& e : entries_) e->ReleaseVertex();
}

// Does not create a renderer: one made later reads the settings with its first number. Live
// numbers follow the new curves from their next tick, because PlayAnimation looks its kind up each
// time.
void HUDNumberRender::ApplySetting(const HudAniSetting&) {
  HUDNumberRender* render = engine::Context::Current().SlotIfCreated<HUDNumberRender>();
  if (!render) return;
  const HudSetting& s = HudSetting::Instance();
  render->m_aTtribute = s.NumberAttibute;
  // Every kind is indexed into the table: kinds the settings leave out show flat.
  render->m_aTtribute.resize(kKinds, HudAnimAttibute::Flat(s.m_fDurationTime));
  render->m_fDurationTime = s.m_fDurationTime;
}

// Runs with the first accepted number. OnLeaveGame does not clear `m_bInit`, so the sprite ids are
// resolved once per renderer.
void HUDNumberRender::InitSettings() {
  m_bInit = true;
  const HudSetting& s = HudSetting::Instance();
  m_aTtribute = s.NumberAttibute;
  m_aTtribute.resize(kKinds, HudAnimAttibute::Flat(s.m_fDurationTime));
  m_fDurationTime = s.m_fDurationTime;
  for (int i = 0; i < kKinds; ++i)
    m_Settings[static_cast<size_t>(i)].InitNumber(kKindSprites[i].head, kKindSprites[i].prefix);
}

void HUDNumberRender::CheckDarkEnd() {
  if (m_bStartDark && engine::Time::time() > m_fStartDarkTime + m_fDarkTime) m_bStartDark = false;
}

// A 1920 x 1080 target gives 1.5 on both axes, times the number scale. Without a camera the
// previous scales stay.
void HUDNumberRender::CaleScreenScale() {
  render::Camera* cam = HUDMesh::GetHUDMainCamera();
  if (!cam) return;
  const engine::Vector2 screen = ScreenSize(*cam);
  m_fScreenScaleX = screen.x / kRefWidth * HUDMesh::s_fNumberScale();
  m_fScreenScaleY = screen.y / kRefHeight * HUDMesh::s_fNumberScale();
  m_bCaleScreenScale = true;
}

int HUDNumberRender::LiveCount() const {
  int n = 0;
  for (const HUDNumberEntry* e = m_ValidList; e; e = e->m_pNext) ++n;
  return n;
}

void HUDNumberRender::AddHudNumber(engine::Transform* tf, HUDNumberRenderType nType, int nNumber,
                                   bool bShowHead, bool bShowAdd, bool bShowSub) {
  const int kind = static_cast<int>(nType);
  if (kind < 0 || kind >= kKinds) {
    engine::Console::Error("AddHudNumber: unknown number type " + std::to_string(kind));
    return;
  }
  // Must come before Hidden(), which would still count a dark phase whose time has run out.
  CheckDarkEnd();
  if (Hidden() || !tf) return;
  render::Camera* cam = HUDMesh::GetHUDMainCamera();
  if (!cam) return;
  if (!m_bInit) InitSettings();
  // Also true again after the idle timeout removed the tick. The dirty flag makes the next tick
  // record the command buffer afresh.
  if (!m_bAddUpdateLogic) {
    m_bMeshDirty = true;
    UpdateManager::AddLateUpdate(nullptr, 0, TickOf(this));
    m_bAddUpdateLogic = true;
  }

  HUDNumberEntry* e = m_aInvalid;
  if (e) {
    m_aInvalid = e->m_pNext;
  } else {
    entries_.push_back(std::make_unique<HUDNumberEntry>());
    e = entries_.back().get();
  }
  e->m_pNext = m_ValidList;
  m_ValidList = e;
  e->reset();
  const HudAnimAttibute& attr = m_aTtribute[static_cast<size_t>(kind)];
  e->m_nType = nType;
  e->m_nSpriteGap = attr.SpriteGap;
  e->m_fConsumeTime = 0;
  e->m_tf = tf;
  e->m_vPos = tf->position();

  // `sp.z` is the character's depth; a screen-placed number is put back into the world at that
  // same depth.
  const engine::Vector3 sp = cam->WorldToScreenPoint(e->m_vPos);
  if (!attr.ScreenAlign) {
    e->m_vScreenPos = {sp.x, sp.y};
  } else {
    const engine::Vector2 screen = ScreenSize(*cam);
    // Offsets are in 1280 x 720 reference pixels, measured from the left edge by default.
    // Right-aligned with OffsetX 100 gives 1180, which on a 1920 wide screen becomes 1770.
    float x = attr.OffsetX;
    if (attr.ScreenAlignType == HUDAlignType::align_center) x = kRefWidth / 2 + attr.OffsetX;
    if (attr.ScreenAlignType == HUDAlignType::align_right) x = kRefWidth - attr.OffsetX;
    e->m_vScreenPos = {x * screen.x / kRefWidth, attr.OffsetY * screen.y / kRefHeight};
    e->m_vPos = cam->ScreenToWorldPoint({e->m_vScreenPos.x, e->m_vScreenPos.y, sp.z});
  }
  e->CaleCameraScale(cam->GetTransform().position());

  LayoutRow(*e, nNumber, bShowHead, bShowAdd, bShowSub);
  // Alignment shifts the whole row, so it waits until every sprite is in and the width is known.
  switch (attr.AlignType) {
    case HUDAlignType::align_center:
      e->MakeCenter();
      break;
    case HUDAlignType::align_right:
      e->MakeRight();
      break;
    default:
      e->MakeLeft();
      break;
  }
  // The sprites of one row may come from different atlases, so each quad finds its own mesh.
  // PlayAnimation later marks that mesh dirty through `hudMesh`.
  for (int i = 0; i < e->m_aSprite.size; ++i) {
    HUDVertex* v = e->m_aSprite[i];
    HUDMesh* mesh = m_MeshRender.QueryMesh(v->AtlasID);
    mesh->PushHUDVertex(v);
    v->hudMesh = mesh;
  }
  // The first number is animated before any tick has computed the scales.
  if (!m_bCaleScreenScale) CaleScreenScale();
  // Passing true forces the write, since the fresh quads have no position, move or alpha of this
  // entry yet.
  PlayAnimation(*e, true);
}

// Pushes head, sign and digits from left to right: -305 with a head word and no plus gives the
// head, the minus, 3, 0, 5.
void HUDNumberRender::LayoutRow(HUDNumberEntry& e, int nNumber, bool bShowHead, bool bShowAdd,
                                bool bShowSub) {
  const int kind = static_cast<int>(e.m_nType);
  const HUDSprtieSetting& s = m_Settings[static_cast<size_t>(kind)];
  if (bShowHead && s.m_nHeadID != 0) e.PushSprite(s.m_nHeadID);
  if (kKindSprites[kind].wordOnly) return;
  // The plus is tested first, so it wins when both signs are asked for.
  if (bShowAdd && s.m_nAddID != 0)
    e.PushSprite(s.m_nAddID);
  else if ((nNumber < 0 || bShowSub) && s.m_nSubID != 0)
    e.PushSprite(s.m_nSubID);
  // In 64 bits, so the most negative value has a magnitude too.
  int64_t n = std::abs(static_cast<int64_t>(nNumber));
  m_tempNumb.Clear();
  // The loop body runs at least once, so 0 still shows a digit. Digits come out lowest first (305
  // as 5, 0, 3), which is why the loop below walks backwards.
  do {
    m_tempNumb.Add(static_cast<int>(n % 10));
    n /= 10;
  } while (n > 0);
  for (int i = m_tempNumb.size - 1; i >= 0; --i)
    e.PushSprite(s.m_NumberID[static_cast<size_t>(m_tempNumb[i])]);
}

// Advances one entry by a frame and writes its quads when something visible changed. A missing
// curve means full alpha, scale 1 or no movement.
void HUDNumberRender::PlayAnimation(HUDNumberEntry& e, bool bFirst) {
  const HudAnimAttibute& attr = m_aTtribute[static_cast<size_t>(e.m_nType)];
  e.m_fConsumeTime += engine::Time::unscaledDeltaTime();
  const float t = e.m_fConsumeTime;
  const float alpha = attr.AlphaCurve ? attr.AlphaCurve->Evaluate(t) : 1;
  const float scale = attr.ScaleCurve ? attr.ScaleCurve->Evaluate(t) : 1;
  const float m = attr.MoveCurve ? attr.MoveCurve->Evaluate(t) : 0;
  engine::Vector2 move;
  // A screen-placed number already has its offsets in its position, so only the curve moves it.
  if (!attr.ScreenAlign)
    move = {attr.OffsetX * m_fScreenScaleX, (m + attr.OffsetY) * m_fScreenScaleY};
  else
    move = {0, m * m_fScreenScaleY};
  // Set before the early return below, so a number that no longer changes still expires. The tick
  // does the freeing.
  if (t > m_fDurationTime) e.m_bStop = true;
  // Rounded and clamped, as a curve may leave 0 to 1: 0.5 gives 128, 1.2 gives 255.
  const auto alphaByte =
      static_cast<uint8_t>(std::clamp(static_cast<int>(alpha * 255 + 0.5f), 0, 255));

  // Kept out of the condition below so that it runs on the first call too; it renews the screen
  // position and distance scale used further down.
  const bool moved = e.UpdateScreenPos(attr.ScreenAlign);
  if (!bFirst && !moved && std::abs(alpha - e.m_fAlpha) <= kChange &&
      std::abs(scale - e.m_fAniScale) <= kChange && std::abs(move.x - e.m_vMove.x) <= kChange &&
      std::abs(move.y - e.m_vMove.y) <= kChange)
    return;
  e.m_fAlpha = alpha;
  e.m_fAniScale = scale;
  e.m_vMove = move;
  for (int i = 0; i < e.m_aSprite.size; ++i) {
    HUDVertex* v = e.m_aSprite[i];
    v->Move = move;
    v->ScreenPos = e.m_vScreenPos;
    v->Scale = scale * e.m_fScale;
    v->WorldPos = e.m_vPos;
    v->clrRD.a = v->clrRU.a = v->clrLU.a = v->clrLD.a = alphaByte;
    if (v->hudMesh) v->hudMesh->VertexDirty();
  }
}

// The caller must unlink the entry from the live list first, because `m_pNext` is overwritten
// here.
void HUDNumberRender::FreeEntry(HUDNumberEntry* e) {
  e->ReleaseVertex();
  e->m_tf = nullptr;
  e->m_pNext = m_aInvalid;
  m_aInvalid = e;
}

void HUDNumberRender::DropAll() {
  while (HUDNumberEntry* e = m_ValidList) {
    m_ValidList = e->m_pNext;
    FreeEntry(e);
  }
}

void HUDNumberRender::UpdateLogic(float) {
  // Repeated every tick, as the camera's target size and the number scale can change.
  CaleScreenScale();
  // `link` points at the pointer that leads to the current entry, so removal needs no special case
  // for the head. After a removal it stays put, since it already leads to the next entry.
  HUDNumberEntry** link = &m_ValidList;
  while (HUDNumberEntry* e = *link) {
    PlayAnimation(*e, false);
    if (e->m_bStop) {
      *link = e->m_pNext;
      FreeEntry(e);
    } else {
      link = &e->m_pNext;
    }
  }
  if (!m_ValidList) m_bMeshDirty = true;

  if (m_bStartDark != m_bOldStartDark) {
    m_bOldStartDark = m_bStartDark;
    m_bMeshDirty = true;
  } else {
    // A phase that ends here already changes Hidden() for the test below, in the same tick.
    CheckDarkEnd();
  }
  // Either direction marks the meshes dirty, so FillMeshRender takes the buffer off or records and
  // attaches it again.
  if (Hidden() != m_bOldOpenUI) {
    m_bOldOpenUI = Hidden();
    m_bMeshDirty = true;
  }

  FillMeshRender();

  if (m_ValidList) {
    m_fLastUpdateLogicTime = engine::Time::time();
    return;
  }
  m_MeshRender.FastClearVertex();
  ReleaseCmmmandBuffer();
  // The tick stays for a while after the last number, so numbers arriving within 5 s need no new
  // registration. With numbers last alive at 100 it leaves on the first tick past 105.
  if (engine::Time::time() - m_fLastUpdateLogicTime > kIdleSeconds) {
    UpdateManager::DelLateUpdate(TickOf(this));
    m_bAddUpdateLogic = false;
  }
}

// Refills the meshes every tick, but records the command buffer only when the meshes, the hidden
// state or the camera changed.
void HUDNumberRender::FillMeshRender() {
  m_MeshRender.FillMesh();
  render::Camera* cam = HUDMesh::GetHUDMainCamera();
  const bool cameraChanged = cam != m_oldCamera.Get();
  if (!m_MeshRender.m_bMeshDirty && !m_bMeshDirty && !cameraChanged) return;
  m_oldCamera = cam;
  m_bMeshDirty = false;
  // Removed from the camera it was attached to, which may differ from the current one.
  if (m_bAddCommandBuffer && m_renderCamera)
    m_renderCamera->RemoveCommandBuffer(render::CameraEvent::AfterEffects, s_cmdBuffer);
  m_renderCamera = nullptr;
  m_bAddCommandBuffer = false;
  s_cmdBuffer->Clear();
  if (!cam || Hidden()) {
    m_MeshRender.OnCacelRender();
    return;
  }
  m_MeshRender.RenderTo(*s_cmdBuffer);
  // An empty buffer is not attached, and the flag stays false to match.
  if (!s_cmdBuffer->empty()) {
    cam->AddCommandBuffer(render::CameraEvent::AfterEffects, s_cmdBuffer);
    m_renderCamera = cam;
    m_bAddCommandBuffer = true;
  }
}

// Does nothing when no buffer is attached, so callers need not check first.
void HUDNumberRender::ReleaseCmmmandBuffer() {
  if (!m_bAddCommandBuffer) return;
  if (m_renderCamera)
    m_renderCamera->RemoveCommandBuffer(render::CameraEvent::AfterEffects, s_cmdBuffer);
  m_renderCamera = nullptr;
  m_bAddCommandBuffer = false;
  s_cmdBuffer->Clear();
}

// Takes the buffer off at once instead of at the next tick. Live numbers stay and keep ageing
// while hidden.
void HUDNumberRender::OnOpenUI() {
  m_bOpenUI = true;
  ReleaseCmmmandBuffer();
}

void HUDNumberRender::OnCloseUI() {
  m_bOpenUI = false;
}

// A call during a dark phase restarts it with the new duration.
void HUDNumberRender::OnStartScreenDark(float fTime) {
  m_bStartDark = true;
  m_fStartDarkTime = engine::Time::time();
  m_fDarkTime = fTime;
  ReleaseCmmmandBuffer();
}

void HUDNumberRender::OnEndScreenDark() {
  m_bStartDark = false;
}

// Unlike a UI screen or a dark phase, a movie discards the live numbers.
void HUDNumberRender::OnBeginMovie() {
  m_bStartMovie = true;
  DropAll();
  ReleaseCmmmandBuffer();
}

void HUDNumberRender::OnEndMovie() {
  m_bStartMovie = false;
}

// Entries go first, so their quads leave the meshes before those are released. The tick stays
// registered until its idle timeout, and clearing `m_oldCamera` makes the next camera count as
// changed.
void HUDNumberRender::OnLeaveGame() {
  DropAll();
  ReleaseCmmmandBuffer();
  m_MeshRender.Release();
  m_oldCamera = nullptr;
}

}  // namespace korvo
