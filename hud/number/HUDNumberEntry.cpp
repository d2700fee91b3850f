/*
 * Builds one number's row of sprite quads and keeps its anchor and distance scale. Each PushSprite
 * places a quad at the running width and extends it; one of the Make methods then drops the
 * trailing gap and shifts the finished row. Set the anchor, screen position and gap before
 * pushing, since PushSprite uses them.
 */
#include "hud/number/HUDNumberEntry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace korvo {

void HUDSprtieSetting::InitNumber(std::string_view szHead, std::string_view szPrefix) {
  const CAtlasMng& atlas = CAtlasMng::instance();
  std::string name(szPrefix);
  const size_t n = name.size();
  m_nHeadID = atlas.SpriteNameToID(szHead);
  name += '+';
  m_nAddID = atlas.SpriteNameToID(name);
  // Overwrites the sign in place: prefix "green" gives "green+", "green-", then "green0" to
  // "green9".
  name[n] = '-';
  m_nSubID = atlas.SpriteNameToID(name);
  for (int i = 0; i < 10; ++i) {
    name[n] = static_cast<char>('0' + i);
    m_NumberID[static_cast<size_t>(i)] = atlas.SpriteNameToID(name);
  }
}

void HUDNumberEntry::ReleaseVertex() {
  HUDMesh::ReleaseQuads(m_aSprite);
}

// Leaves m_pNext alone, because AddHudNumber links the entry into the live list before calling
// this.
void HUDNumberEntry::reset() {
  m_tf = nullptr;
  m_vPos = {};
  m_vScreenPos = {};
  m_vMove = {};
  m_fAniScale = m_fScale = m_fAlpha = 1;
  ReleaseVertex();
  m_nWidth = m_nHeight = m_nSpriteGap = 0;
  m_fConsumeTime = 0;
  m_bStop = false;
}

void HUDNumberEntry::CaleCameraScale(engine::Vector3 vCameraPos) {
  const HudSetting& s = HudSetting::Instance();
  const float dist = std::sqrt((m_vPos - vCameraPos).sqrMagnitude());
  const float range = s.CameraFarDist - s.CameraNearDist;
  float t = range != 0 ? (dist - s.CameraNearDist) / range : (dist > s.CameraFarDist ? 1.f : 0.f);
  t = std::clamp(t, 0.0f, 1.0f);
  // Blends from the maximum at the near distance to the minimum at the far one, then inverts: with
  // 0.5 and 2, halfway gives d = 1.25 and a scale of 0.8.
  const float d = t * s.m_fNumberScaleMin + (1 - t) * s.m_fNumberScaleMax;
  m_fScale = d != 0 ? 1 / d : 1;
}

bool HUDNumberEntry::UpdateScreenPos(bool bScreenAlign) {
  if (bScreenAlign || !m_tf) return false;
  const engine::Vector3 pos = m_tf->position();
  // The limit is on the squared distance, so moves up to about 0.003 units are ignored. m_vPos is
  // stored only once a camera is found, so a move seen without one is picked up later.
  if ((pos - m_vPos).sqrMagnitude() <= 0.00001f) return false;
  render::Camera* cam = HUDMesh::GetHUDMainCamera();
  if (!cam) return false;
  m_vPos = pos;
  const engine::Vector3 sp = cam->WorldToScreenPoint(pos);
  m_vScreenPos = {sp.x, sp.y};
  CaleCameraScale(cam->GetTransform().position());
  return true;
}

HUDVertex* HUDNumberEntry::PushSprite(int32_t nSpriteID) {
  if (!CAtlasMng::instance().GetSpriteByID(nSpriteID)) return nullptr;
  HUDVertex* v = HUDVertex::QueryVertex();
  // A recycled quad still holds its previous owner's mesh pointer.
  v->hudMesh = nullptr;
  v->WorldPos = m_vPos;
  v->ScreenPos = m_vScreenPos;
  v->SpriteID = nSpriteID;
  v->Offset = {static_cast<float>(m_nWidth), 0};
  v->Move = {0, 0};
  v->InitSprite(0, 0);
  m_aSprite.Add(v);
  m_nWidth += v->width + m_nSpriteGap;
  m_nHeight = std::max<int32_t>(m_nHeight, v->height);
  return v;
}

void HUDNumberEntry::Align(int32_t dx) {
  for (int i = 0; i < m_aSprite.size; ++i) {
    HUDVertex* v = m_aSprite[i];
    v->Offset.x -= static_cast<float>(dx);
    // In a row 40 high, a quad 24 high is raised by 8.
    v->Offset.y += static_cast<float>((m_nHeight - v->height) / 2);
  }
}

// The gap after the last sprite goes; an empty row stays 0 wide.
void HUDNumberEntry::MakeLeft() {
  if (m_aSprite.size > 0) m_nWidth -= m_nSpriteGap;
  Align(0);
}

// Call one Make method once, after the last push: each call removes a gap and shifts the quads
// again. Two sprites 20 wide with gap 2 run to 44, become 42, and shift left by 21.
void HUDNumberEntry::MakeCenter() {
  if (m_aSprite.size > 0) m_nWidth -= m_nSpriteGap;
  Align(m_nWidth / 2);
}

void HUDNumberEntry::MakeRight() {
  if (m_aSprite.size > 0) m_nWidth -= m_nSpriteGap;
  Align(m_nWidth);
}

}  // namespace korvo
