// Sections:
//   helpers              colour conversion, the settings' style of a line
//   slots and quads      line slots, layout reset, clearing and release, quad bookkeeping
//   Push*                names, icons and health bars onto the current line
//   Align, RemoveQuad    placing each line's quads, taking one out
//   meridian number      its digits, showing and hiding
//   offset and showing   vertical offset, erasing sprites, showing the title
//   ApplyMove            screen position and scale when the title or the camera moved
//   rebuild              rebuilding for the settings editor, new glyph uvs after a font rebuild

#include "hud/title/HUDTitleInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDRender.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "hud/text/HUDTextParse.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/text/Font.h"

namespace korvo {

namespace {

// Channel by channel: clamped to 0..1, times 255, rounded to nearest with halves to even.
uint8_t Channel(float v) {
  // Clamping first keeps the result within eight bits: 1.5 becomes 255 and -0.2 becomes 0, while
  // 0.5 gives 127.5 and rounds to 128.
  return static_cast<uint8_t>(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
engine::Color32 ToColor32(const engine::Color& c) {
  return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

HudTitleAttribute Style(HUDTilteType type, int colorIndex) {
  return HudSetting::Instance().TitleSet(type).GetTitle(colorIndex);
}

}  // namespace

HUDTitleInfo::~HUDTitleInfo() {
  ClearSprite();
}

// Entries are made on first use and kept when the count drops, so a slot may still hold an earlier
// entry's values and the Push methods write all its fields. Callers check the index against
// kMaxTitleLines.
HUDTilteLine& HUDTitleInfo::Slot(int index) {
  auto& slot = m_TitleLine[static_cast<size_t>(index)];
  if (!slot) slot = std::make_unique<HUDTilteLine>();
  return *slot;
}

// The quad list is left alone, so ClearSprite has to run first, or old quads would stay in the
// list with no entry covering them. A zero m_nMeridianIndex means no number is shown.
void HUDTitleInfo::ResetLayout() {
  m_nTitleNumb = 0;
  m_fLineOffsetY = 0;
  m_fCurLineHeight = 0;
  m_fCurLineWidth = 0;
  m_nStartLineIndex = 0;
  m_nBloodIndex = 0;
  m_nBloodSpriteID = 0;
  m_nBloodType = HUDBloodType::Blood_None;
  m_nLines = 0;
  m_nMeridianIndex = 0;
  m_nMeridianNumb = 0;
}

void HUDTitleInfo::Clear() {
  ClearSprite();
  m_bInitHUDMesh = false;
  ResetLayout();
}

void HUDTitleInfo::OnRelease() {
  Clear();
  m_bNeedHide = false;
  m_bIsMain = false;
  m_tf = nullptr;
}

void HUDTitleInfo::BeginTitle() {
  m_fCurLineHeight = 0;
  m_fCurLineWidth = 0;
}

void HUDTitleInfo::EndTitle() {
  // Entries took m_nLines as their line number when pushed, so it rises only once the line is
  // complete. RebuildForEditor finds the line breaks by that number.
  ++m_nLines;
  Align();
}

// A quad sits in at most one mesh, chosen by its atlas, with 0 standing for the font. If it is
// already in the right one, that mesh is just marked for refilling; otherwise it leaves its old
// mesh before the push, or it would be drawn twice.
void HUDTitleInfo::InsertQuad(HUDVertex* v) {
  if (!m_bInitHUDMesh || !m_pHudRender) return;
  HUDMesh* mesh = v->AtlasID == 0 ? m_pHudRender->FontMesh(GetHUDTitleFont())
                                  : m_pHudRender->QueryMesh(v->AtlasID);
  if (v->hudMesh == mesh) {
    mesh->VertexDirty();
    return;
  }
  if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
  mesh->PushHUDVertex(v);
  v->hudMesh = mesh;
}

void HUDTitleInfo::InsertQuads(int start, int end) {
  for (int i = start; i < end; ++i) InsertQuad(m_aSprite[i]);
}

// LockMaxHeight acts as a lower bound, and zero or less turns it off: with 30, a height of 20
// counts as 30 and 40 stays 40. The line keeps the larger of this and its height so far.
void HUDTitleInfo::LineHeightFrom(const HudTitleAttribute& style, int height) {
  int h = height;
  if (style.LockMaxHeight > 0 && h < style.LockMaxHeight) h = style.LockMaxHeight;
  m_fCurLineHeight = std::max(m_fCurLineHeight, static_cast<float>(h));
}

void HUDTitleInfo::PushTitle(const std::string& szText, HUDTilteType titleType, int nColorIndex) {
  if (m_nTitleNumb >= kMaxTitleLines) return;
  const HudTitleAttribute style = Style(titleType, nColorIndex);
  HUDTextParse& parser = HUDTextParse::Instance();
  parser.ParseText(szText);
  text::Font* font = GetHUDTitleFont();
  if (font) font->RequestCharactersInTexture(parser.m_szText);
  const engine::Color32 lu = ToColor32(style.clrLeftUp), ld = ToColor32(style.clrLeftDown);
  const engine::Color32 ru = ToColor32(style.clrRightUp), rd = ToColor32(style.clrRightDown);
  int lineHeight = font ? font->lineHeight() : 0;
  float x = 0;
  const int start = m_aSprite.size;
  const auto ox = static_cast<float>(style.OffsetX), oy = static_cast<float>(style.OffsetY);

  for (int i = 0; i < parser.m_SpriteCount; ++i) {
    const HUDCharInfo& unit = parser.m_Sprites[static_cast<size_t>(i)];
    if (unit.bChar) {
      text::GlyphRecord g;
      if (!font || !font->GetCharacterInfo(unit.ch, g)) continue;
      const auto y = static_cast<float>(style.FontOffsetY + (g.glyphHeight() - style.Height) / 2);
      // Shadows are pushed ahead of their glyph, since quads enter the mesh in list order and
      // later ones are drawn on top. An outline is four shadow copies, one towards each corner, so
      // an outlined character takes five quads.
      if (style.Style == HudTitleAttribute::Effect::Shadow) {
        PushShadow(g, unit.ch, x, y, style.clrShadow, ox, oy);
      } else if (style.Style == HudTitleAttribute::Effect::Outline) {
        PushShadow(g, unit.ch, x, y, style.clrShadow, ox, oy);
        PushShadow(g, unit.ch, x, y, style.clrShadow, ox, -oy);
        PushShadow(g, unit.ch, x, y, style.clrShadow, -ox, oy);
        PushShadow(g, unit.ch, x, y, style.clrShadow, -ox, -oy);
      }
      HUDVertex* v = unit.bCustomColor
                         ? PushChar(g, unit.ch, x, y, unit.CustomColor, unit.CustomColor,
                                    unit.CustomColor, unit.CustomColor)
                         : PushChar(g, unit.ch, x, y, lu, ld, ru, rd);
      x += static_cast<float>(v->width + style.CharGap);
    } else if (unit.CharType == UIFontUnitType::UnitType_Icon) {
      HUDVertex* v = PushSprite(unit.SpriteID, unit.SpriteWidth, unit.SpriteHeight, x,
                                static_cast<float>(style.SpriteOffsetY));
      x += static_cast<float>(v->width + style.CharGap);
      lineHeight = std::max(lineHeight, v->height - style.SpriteReduceHeight);
    }
  }

  HUDTilteLine& e = Slot(m_nTitleNumb);
  e.m_nHeight = lineHeight;
  e.m_nType = titleType;
  // The gap after the last unit is taken off again: two glyphs 10 wide with a gap of 2 leave x at
  // 24 and a width of 22.
  e.m_fWidth = x - static_cast<float>(style.CharGap);
  e.m_nStart = start;
  e.m_nEnd = m_aSprite.size;
  e.m_szText = szText;
  e.m_szValidText = parser.m_szText;
  e.m_nColorIndex = nColorIndex;
  e.m_nSpriteID = 0;
  e.m_nLine = m_nLines;
  // Entries aligned to a side leave the line's width alone, because Align places them beside the
  // centred one. With several centred entries in a line, the last one pushed sets it.
  if (style.AlignType == HUDAlignType::align_center) m_fCurLineWidth = e.m_fWidth;
  LineHeightFrom(style, lineHeight);
  ++m_nTitleNumb;
  InsertQuads(start, m_aSprite.size);
}

void HUDTitleInfo::PushIcon(HUDTilteType titleType, int nSpriteID) {
  if (m_nTitleNumb >= kMaxTitleLines) return;
  const HudTitleAttribute style = Style(titleType, 0);
  const int start = m_aSprite.size;
  int w = 0, h = 0;
  if (const UISpriteInfo* sprite = CAtlasMng::instance().GetSpriteByID(nSpriteID)) {
    w = static_cast<int>(sprite->outer.width);
    h = static_cast<int>(sprite->outer.height);
    PushSprite(nSpriteID, w, h, 0, static_cast<float>(style.SpriteOffsetY));
  }
  HUDTilteLine& e = Slot(m_nTitleNumb);
  e.m_nHeight = h;
  e.m_nType = titleType;
  e.m_fWidth = static_cast<float>(w);
  e.m_nStart = start;
  e.m_nEnd = m_aSprite.size;
  e.m_szText.clear();
  e.m_szValidText.clear();
  e.m_nColorIndex = 0;
  e.m_nSpriteID = nSpriteID;
  e.m_nLine = m_nLines;
  if (style.AlignType == HUDAlignType::align_center) m_fCurLineWidth = static_cast<float>(w);
  LineHeightFrom(style, h + style.SpriteReduceHeight);
  ++m_nTitleNumb;
  InsertQuads(start, m_aSprite.size);
}

void HUDTitleInfo::PushBlood(HUDBloodType nType, float fBloodPos) {
  if (m_nTitleNumb >= kMaxTitleLines) return;
  const HudSetting& s = HudSetting::Instance();
  switch (nType) {
    case HUDBloodType::Blood_Red:
      m_nBloodSpriteID = s.m_nBloodRed;
      break;
    case HUDBloodType::Blood_Green:
      m_nBloodSpriteID = s.m_nBloodGreen;
      break;
    case HUDBloodType::Blood_Blue:
      m_nBloodSpriteID = s.m_nBloodBlue;
      break;
    default:
      m_nBloodSpriteID = 0;
  }
  const int start = m_aSprite.size;
  // The background is centred on the bar: for a bar 100 wide and a background of 104 it starts at
  // x -2. It has to stay the entry's first quad, as SetBloodPos counts on that.
  PushSprite(s.m_nBloodBk, s.m_nBloodBkWidth, s.m_nBloodBkHeight,
             static_cast<float>(s.m_nBloodWidth - s.m_nBloodBkWidth) * 0.5f, 0);
  if (CAtlasMng::instance().GetSpriteByID(m_nBloodSpriteID)) {
    const int first = m_aSprite.size;
    for (int i = 0; i < 9; ++i)
      PushSprite(m_nBloodSpriteID, s.m_nBloodWidth, s.m_nBloodHeight, 0, 0);
    SlicedFill(m_nBloodSpriteID, s.m_nBloodWidth, s.m_nBloodHeight, first, fBloodPos);
  }
  HUDTilteLine& e = Slot(m_nTitleNumb);
  e.m_nHeight = s.m_nBloodHeight;
  e.m_nType = HUDTilteType::Blood;
  e.m_fWidth = static_cast<float>(s.m_nBloodWidth);
  e.m_nStart = start;
  e.m_nEnd = m_aSprite.size;
  e.m_szText.clear();
  e.m_szValidText.clear();
  e.m_nSpriteID = 0;
  e.m_nColorIndex = 0;
  e.m_nLine = m_nLines;
  m_nBloodType = nType;
  m_nBloodIndex = m_nTitleNumb;
  // Assigned, not raised: the bar's height replaces that of entries pushed earlier in the line,
  // while a later entry can still raise it.
  m_fCurLineHeight = static_cast<float>(s.m_nBloodHeight);
  m_fCurLineWidth = static_cast<float>(s.m_nBloodWidth);
  ++m_nTitleNumb;
  InsertQuads(start, m_aSprite.size);
}

void HUDTitleInfo::SetBloodPos(float fBloodPos) {
  if (m_nBloodIndex < 0 || m_nBloodIndex >= m_nTitleNumb) return;
  const HudSetting& s = HudSetting::Instance();
  // The + 1 steps over the background quad: an entry that starts at quad 12 has its nine fill
  // quads at 13 to 21.
  SlicedFill(m_nBloodSpriteID, s.m_nBloodWidth, s.m_nBloodHeight,
             m_TitleLine[static_cast<size_t>(m_nBloodIndex)]->m_nStart + 1, fBloodPos);
}

// Places the entries pushed since the last call, at the middle of the line's height. With a centre
// 60 wide and a gap of 2, a left entry of width 20 starts at -30 - 20 - 2 = -52 and a right one at
// 32. It runs after the line's last push because the centre's width decides where the sides go.
void HUDTitleInfo::Align() {
  const float y = m_fLineOffsetY + m_fCurLineHeight / 2;
  int lineGap = 0;
  for (int i = m_nStartLineIndex; i < m_nTitleNumb; ++i) {
    const HUDTilteLine& e = *m_TitleLine[static_cast<size_t>(i)];
    const HudTitleAttribute style = Style(e.m_nType, e.m_nColorIndex);
    float x = -e.m_fWidth / 2;
    if (style.AlignType == HUDAlignType::align_left)
      x = -m_fCurLineWidth / 2 - e.m_fWidth - static_cast<float>(style.CharGap);
    else if (style.AlignType == HUDAlignType::align_right)
      x = m_fCurLineWidth / 2 + static_cast<float>(style.CharGap);
    OffsetXY(e.m_nStart, e.m_nEnd, x, y);
    if (m_bInitHUDMesh) InsertQuads(e.m_nStart, e.m_nEnd);
    lineGap = std::max(lineGap, style.LineGap);
  }
  // The next line starts above this one plus the largest gap its entries ask for: from offset 0, a
  // height of 20 and a gap of 4 put this line at y 10 and the next offset at 24.
  m_fLineOffsetY += m_fCurLineHeight + static_cast<float>(lineGap);
  m_nStartLineIndex = m_nTitleNumb;
}

// The quad leaves its mesh before it is released, or the mesh would go on pointing at a quad that
// may be reused. Quads behind it change places while the entries' ranges stay as they are, so it
// suits just the quads of the last entry.
void HUDTitleInfo::RemoveQuad(int index) {
  HUDVertex* v = m_aSprite[index];
  if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
  v->hudMesh = nullptr;
  HUDVertex::ReleaseVertex(v);
  m_aSprite.RemoveAt(index);
}

// Rewrites the digits in place: going from 105 to 42 changes two quads and removes the third,
// while 7 to 12 changes one and appends one. Negative numbers show as 0. The entry must exist and
// be the last, since new quads land at the end of the list.
void HUDTitleInfo::UpdateMeridian(int n) {
  const HudSetting& s = HudSetting::Instance();
  const HudTitleAttribute style = Style(HUDTilteType::HeadIcon, 0);
  const int value = std::max(n, 0);
  m_nMeridianNumb = value;
  HUDTilteLine& e = *m_TitleLine[static_cast<size_t>(m_nMeridianIndex)];
  char digits[16];
  const int count = std::snprintf(digits, sizeof digits, "%d", value);
  int quad = e.m_nStart, tallest = 0;
  float x = 0;
  for (int i = 0; i < count; ++i) {
    const int spriteID = s.MeridianPic ? (*s.MeridianPic)[static_cast<size_t>(digits[i] - '0')] : 0;
    HUDVertex* v = nullptr;
    if (quad < e.m_nEnd) {
      v = m_aSprite[quad];
      v->SpriteID = spriteID;
      const int oldAtlas = v->AtlasID;
      v->Offset = {x, static_cast<float>(style.SpriteOffsetY)};
      v->Move = {0, 0};
      v->InitSprite(0, 0);
      if (v->hudMesh && v->AtlasID != oldAtlas) {
        v->hudMesh->EraseHUDVertex(v);
        v->hudMesh = nullptr;
      }
    } else {
      // The meridian entry is the last one, so its quads end the list.
      v = PushSprite(spriteID, 0, 0, x, static_cast<float>(style.SpriteOffsetY));
      ++e.m_nEnd;
    }
    // ApplyMove returns early for a title at rest, so a new digit takes the title's current scale
    // and position here instead of waiting for the next move.
    v->Scale = m_fScale;
    v->WorldPos = m_vPos;
    v->ScreenPos = m_vScreenPos;
    InsertQuad(v);
    x += static_cast<float>(v->width + style.CharGap);
    tallest = std::max(tallest, static_cast<int>(v->height));
    ++quad;
  }
  while (e.m_nEnd > quad) RemoveQuad(--e.m_nEnd);
  e.m_nHeight = tallest;
  e.m_fWidth = x - static_cast<float>(style.CharGap);
  m_fCurLineHeight = static_cast<float>(tallest + style.SpriteReduceHeight);
  m_fCurLineWidth = e.m_fWidth;
}

// The number counts as present when its entry is the last one. Index 0 means none, so a title
// without entries gets no number. Repeating the shown number returns before any quad is touched.
void HUDTitleInfo::ShowMeridianNumber(int nMeridianNumb) {
  const float lineOffset = m_fLineOffsetY;
  const bool present = m_nMeridianIndex != 0 && m_nMeridianIndex == m_nTitleNumb - 1;
  if (present) {
    if (nMeridianNumb == m_nMeridianNumb) return;
    UpdateMeridian(nMeridianNumb);
    m_nStartLineIndex = m_nMeridianIndex;
  } else {
    m_fCurLineHeight = 0;
    m_fCurLineWidth = 0;
    // The line counts only when its entry is made.
    if (m_nTitleNumb == 0 || m_nTitleNumb >= kMaxTitleLines) return;
    HUDTilteLine& e = Slot(m_nTitleNumb);
    m_nMeridianIndex = m_nTitleNumb;
    e = HUDTilteLine{};
    e.m_nType = HUDTilteType::HeadIcon;
    e.m_nStart = e.m_nEnd = m_aSprite.size;
    e.m_nLine = m_nLines;
    ++m_nLines;
    ++m_nTitleNumb;
    UpdateMeridian(nMeridianNumb);
    m_nStartLineIndex = m_nMeridianIndex;
  }
  Align();
  // Align has moved the offset past the number's line. Putting it back keeps that line at the same
  // height however often the number changes, and leaves HideMeridianNumber no offset to undo.
  m_fLineOffsetY = lineOffset;
}

void HUDTitleInfo::HideMeridianNumber() {
  if (m_nMeridianIndex == 0 || m_nMeridianIndex != m_nTitleNumb - 1) return;
  const HUDTilteLine& e = *m_TitleLine[static_cast<size_t>(m_nMeridianIndex)];
  for (int i = e.m_nEnd - 1; i >= e.m_nStart; --i) RemoveQuad(i);
  --m_nTitleNumb;
  --m_nLines;
  m_nMeridianIndex = 0;
  m_nStartLineIndex = m_nTitleNumb;
}

// The dirty mark makes the next ApplyMove run even at rest, without counting the title as moving.
// Changes of up to 0.0001 are ignored.
void HUDTitleInfo::SetOffsetY(float fOffsetY) {
  if (std::abs(fOffsetY - m_fOffsetY) > 0.0001f) {
    m_fOffsetY = fOffsetY;
    m_bDirty = true;
  }
}

void HUDTitleInfo::EraseSpriteFromMesh() {
  for (int i = 0; i < m_aSprite.size; ++i) {
    HUDVertex* v = m_aSprite[i];
    if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
    v->hudMesh = nullptr;
  }
  m_bInitHUDMesh = false;
}

// Hiding takes the quads out of the meshes at once. Showing just clears the mark and leaves
// putting them back to the batch.
void HUDTitleInfo::ShowTitle(bool bShow) {
  if (bShow == !m_bNeedHide) return;
  m_bNeedHide = !bShow;
  if (m_bNeedHide && m_bInitHUDMesh) EraseSpriteFromMesh();
}

HUDTitleFrame HUDTitleFrame::Now(bool cameraDirty, engine::Vector3 cameraPos) {
  HUDTitleFrame f;
  f.cameraDirty = cameraDirty;
  f.cameraPos = cameraPos;
  f.time = engine::Time::time();
  f.settings = &HudSetting::Instance();
  if (const render::Camera* cam = HUDMesh::GetHUDMainCamera()) {
    f.haveCamera = true;
    f.screen = cam->screenMapping();
  }
  return f;
}

bool HUDTitleInfo::ApplyMove(const HUDTitleFrame& frame) {
  if (!m_tf) return false;
  const engine::Transform& tf = *m_tf;
  engine::Vector3 anchor = tf.position();
  // The offsets grow with the character's vertical scale: at scale 2, offsets of 1.5 and 0.5 raise
  // the anchor by 4.
  anchor.y += tf.localScale().y * (m_fOffsetY + frame.settings->m_fTitleOffsetY);
  bool moving = false;
  if (!frame.cameraDirty && !m_bDirty) {
    const float dx = anchor.x - m_vPos.x, dy = anchor.y - m_vPos.y, dz = anchor.z - m_vPos.z;
    // The squared limit is a distance of about 0.003. It is measured from the last applied anchor,
    // so slow drift adds up until it counts. A title not yet in the meshes goes on regardless,
    // since its quads still need their position.
    if (m_bInitHUDMesh && dx * dx + dy * dy + dz * dz <= 0.00001f) return false;
    // Updates forced by the camera or a dirty mark do not reach this stamp, by which
    // SwitchDynamieStatic picks the title's batch.
    m_fLastMoveTime = frame.time;
    moving = true;
  }
  m_bDirty = false;
  m_vPos = anchor;
  if (frame.haveCamera) {
    const engine::Vector3 sp = frame.screen.WorldToScreen(anchor);
    m_vScreenPos = {sp.x, sp.y};
  }
  const engine::Vector3 vCameraPos = frame.cameraPos;
  const float cx = anchor.x - vCameraPos.x, cy = anchor.y - vCameraPos.y,
              cz = anchor.z - vCameraPos.z;
  m_fDistToCamera = std::sqrt(cx * cx + cy * cy + cz * cz);
  // A distance of 12 becomes -988, so the main title counts as nearest and, sorted far to near, is
  // drawn over the others in its mesh.
  if (m_bIsMain) m_fDistToCamera -= 1000;
  CaleCameraScale(vCameraPos, *frame.settings);
  OnChangeScreenPos();
  if (m_pHudRender && m_bInitHUDMesh) m_pHudRender->AnchorsMoved();
  return moving;
}

// Pushes the entries again under the current settings. They are copied first because the pushes
// overwrite the same slots, and the bar's type is saved because ResetLayout clears it. Restoring
// m_bInitHUDMesh lets the new quads go straight into the meshes.
void HUDTitleInfo::RebuildForEditor() {
  struct Kept {
    std::string text;
    HUDTilteType type;
    int colorIndex, line, spriteID;
  };
  std::vector<Kept> kept;
  for (int i = 0; i < m_nTitleNumb; ++i) {
    if (i == m_nMeridianIndex && m_nMeridianIndex != 0) continue;
    const HUDTilteLine& e = *m_TitleLine[static_cast<size_t>(i)];
    kept.push_back({e.m_szText, e.m_nType, e.m_nColorIndex, e.m_nLine, e.m_nSpriteID});
  }
  const HUDBloodType blood = m_nBloodType;
  const bool inMeshes = m_bInitHUDMesh;
  ClearSprite();
  ResetLayout();
  m_bInitHUDMesh = inMeshes;
  const float testPos = HudSetting::Instance().m_fTestBloodPos;
  int line = -1;
  for (const Kept& k : kept) {
    // A change of line number is a line break: entries numbered 0, 0, 1 give a line of two and a
    // line of one. Starting from -1 keeps EndTitle from running before the first line.
    if (k.line != line) {
      if (line >= 0) EndTitle();
      BeginTitle();
      line = k.line;
    }
    if (k.type == HUDTilteType::Blood)
      PushBlood(blood, testPos);
    else if (k.spriteID != 0)
      PushIcon(k.type, k.spriteID);
    else
      PushTitle(k.text, k.type, k.colorIndex);
  }
  if (line >= 0) EndTitle();
}

void HUDTitleInfo::RebuildCharUV(text::Font& font) {
  for (int i = 0; i < m_nTitleNumb; ++i) {
    const HUDTilteLine& e = *m_TitleLine[static_cast<size_t>(i)];
    if (e.m_szValidText.empty()) continue;
    font.RequestCharactersInTexture(e.m_szValidText);
    for (int q = e.m_nStart; q < e.m_nEnd; ++q) {
      HUDVertex* v = m_aSprite[q];
      // Icons inside a text come from their own atlas, so the font's new uvs do not apply to them.
      if (v->AtlasID != 0) continue;
      text::GlyphRecord g;
      if (!font.GetCharacterInfo(v->ch, g)) continue;
      v->RebuildCharUV(g);
      if (v->hudMesh) v->hudMesh->VertexDirty();
    }
  }
}

}  // namespace korvo
