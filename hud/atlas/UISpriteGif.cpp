/*
 * Turns serialized gif lists into frame animations that play over atlas sprites. The manager
 * decodes an archive into a temporary config and builds a gif per id from it; a HUDGif then picks
 * one by id, steps through it by elapsed time and reports the current frame's sprite id. Frame
 * vectors are shared between the manager's gifs and the HUDGifs playing them, and sprite names
 * turn into ids only when a frame is first asked for its id.
 */
#include "hud/atlas/UISpriteGif.h"

#include <cmath>

#include "hud/atlas/CAtlasMng.h"
#include "platform/engine/Context.h"
#include "serialization/CSerialize.h"

namespace korvo {

namespace {
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

// Writes out only on success. Surrounding whitespace and one sign are accepted, so " -42 " gives
// -42, while "", "-" and "4 2" fail.
bool ParseDecimalInt32(std::string_view text, int32_t& out) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Checked after each digit so the int64 cannot overflow. The extra 1 lets "-2147483648"
    // through; an unsigned "2147483648" passes here and fails the final range check.
    if (value > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<int32_t>(value);
  return true;
}

void UIGifXMLFrame::Serialize(CSerialize& ar) {
  ar.ReadWriteValue(SpriteName);
  ar.ReadWriteValue(fNextGapTime);
  ar.ReadWriteValue(OffsetX);
  ar.ReadWriteValue(OffsetY);
  ar.ReadWriteValue(ScaleWidth);
  ar.ReadWriteValue(ScaleHeight);
}

void UIGifXMLList::Serialize(CSerialize& ar) {
  ar.ReadWriteValue(ID);
  ar.ReadWriteValue(Width);
  ar.ReadWriteValue(Height);
  ar.SerializeStructArray(frame);
}

void UISpriteGifConfig::Serialize(CSerialize& ar) {
  ar.SerializeStructArray(gifList);
}

void UISpriteGifFrame::Set(const UIGifXMLFrame& frame) {
  m_fNextGapTime = frame.fNextGapTime;
  m_nOffsetX = frame.OffsetX;
  m_nOffsetY = frame.OffsetY;
  m_nScaleWidth = frame.ScaleWidth;
  m_nScaleHeight = frame.ScaleHeight;
  m_szSpriteName = frame.SpriteName;
  m_nSpriteIDResolved = 0;
}

// The first call uses up the name, so its result, even 0, holds until Set runs again.
int32_t UISpriteGifFrame::m_nSpriteID() {
  if (m_nSpriteIDResolved != 0) return m_nSpriteIDResolved;
  int32_t id = CAtlasMng::instance().SpriteNameToID(m_szSpriteName);
  // A name that is no atlas key may itself be a number: "17" gives id 17, without a check that
  // such a sprite exists.
  if (id == 0 && !ParseDecimalInt32(m_szSpriteName, id)) id = 0;
  m_nSpriteIDResolved = id;
  m_szSpriteName.clear();
  return id;
}

void UISpriteGif::Set(const UIGifXMLList& list) {
  m_nID = list.ID;
  m_nWidth = list.Width;
  m_nHeight = list.Height;
  // A new vector, not a cleared one: a HUDGif still playing the former frames keeps them intact.
  m_FrameInfo = std::make_shared<std::vector<UISpriteGifFrame>>();
  if (!list.frame) return;
  m_FrameInfo->reserve(list.frame->size());
  for (const auto& f : *list.frame) {
    UISpriteGifFrame frame;
    // A null entry still takes up a default frame, so later frames keep their positions.
    if (f) frame.Set(*f);
    m_FrameInfo->push_back(std::move(frame));
  }
}

UISpriteGifManager& UISpriteGifManager::Instance() {
  return engine::Context::Current().Slot<UISpriteGifManager>();
}

void UISpriteGifManager::SetSpriteCfgConfig(const UISpriteGifConfig* pCfg) {
  m_SpriteGif.clear();
  if (!pCfg || !pCfg->gifList) return;
  for (const auto& list : *pCfg->gifList) {
    if (!list) continue;
    auto gif = std::make_shared<UISpriteGif>();
    gif->Set(*list);
    // With duplicate ids the later list wins.
    m_SpriteGif[list->ID] = std::move(gif);
    if (m_nMaxID == 0 || list->ID > m_nMaxID) m_nMaxID = list->ID;
  }
}

void UISpriteGifManager::SetSpriteCfgConfig(const ByteArray& archive) {
  if (!archive) {
    SetSpriteCfgConfig(static_cast<const UISpriteGifConfig*>(nullptr));
    return;
  }
  UISpriteGifConfig cfg;
  CSerialize ar(SerializeType::read, archive, static_cast<int32_t>(archive->size()));
  cfg.Serialize(ar);
  SetSpriteCfgConfig(&cfg);
}

UISpriteGif* UISpriteGifManager::GetSpriteGif(int32_t nGifID) const {
  auto it = m_SpriteGif.find(nGifID);
  return it == m_SpriteGif.end() ? nullptr : it->second.get();
}

int32_t UISpriteGifManager::GetSpriteGifWidth(int32_t nGifID) const {
  const UISpriteGif* gif = GetSpriteGif(nGifID);
  return gif ? gif->m_nWidth : 0;
}

int32_t UISpriteGifManager::GetSpriteGifHeight(int32_t nGifID) const {
  const UISpriteGif* gif = GetSpriteGif(nGifID);
  return gif ? gif->m_nHeight : 0;
}

void HUDGif::InitGif(int32_t nGifID) {
  const UISpriteGif* gif = UISpriteGifManager::Instance().GetSpriteGif(nGifID);
  // An unknown id leaves this null, which makes Update return false and GetSpriteID return 0.
  m_FrameInfo = gif ? gif->m_FrameInfo : nullptr;
  m_fPassTime = 0;
  m_nCurFrame = 0;
}

bool HUDGif::Update(float deltaTime) {
  // A NaN added to the passed time would stay there and stop the animation.
  if (!m_FrameInfo || m_FrameInfo->size() < 2 || !std::isfinite(deltaTime)) return false;
  m_fPassTime += deltaTime;
  const UISpriteGifFrame& cur = (*m_FrameInfo)[static_cast<size_t>(m_nCurFrame)];
  if (m_fPassTime > cur.m_fNextGapTime) {
    // The remainder carries over, at most one frame per call: with 0.1 gaps, 0.25 passed moves one
    // frame and leaves 0.15 for the next call.
    m_fPassTime -= cur.m_fNextGapTime;
    m_nCurFrame = (m_nCurFrame + 1) % static_cast<int32_t>(m_FrameInfo->size());
    return true;
  }
  return false;
}

int32_t HUDGif::GetSpriteID() {
  if (!m_FrameInfo || m_FrameInfo->empty()) return 0;
  return (*m_FrameInfo)[static_cast<size_t>(m_nCurFrame)].m_nSpriteID();
}

}  // namespace korvo
