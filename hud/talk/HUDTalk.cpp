/*
 * Lays out, animates and draws the talk bubbles. The renderer's ShowTalk retires the transform's
 * previous bubble, anchors a new one and has it parse, measure, wrap and position its text as
 * quads, which InsertQuad hands to one mesh per atlas or to the font mesh. On later frames
 * UpdateLogic moves the bubbles and swaps animation frames, raising a shared dirty flag when the
 * command buffer must be refilled, and TryRenderTalk then drops expired bubbles and records the
 * rest. The layout is not repeated, so a font texture rebuild only refreshes the glyphs' texture
 * coordinates.
 */
#include "hud/talk/HUDTalk.h"

#include <algorithm>
#include <cmath>

#include "hud/atlas/CAtlasMng.h"
#include "hud/atlas/UISpriteGif.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/settings/HudSetting.h"
#include "hud/text/HUDTextParse.h"
#include "platform/engine/Context.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/text/Font.h"
#include "platform/text/FontLibrary.h"

namespace korvo {

namespace {

// Compared with a squared distance, so it stands for a move of 0.001 units.
constexpr float kMoveEpsilon = 0.000001f;

// Channel by channel: clamped to 0..1, times 255, rounded to nearest with halves to even.
uint8_t Channel(float v) {
  // Clamping first keeps the result within a byte. For example, 0.5 gives 127.5, which becomes
  // 128.
  return static_cast<uint8_t>(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
engine::Color32 ToColor32(const engine::Color& c) {
  return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

// The style at the colour index, clamped into TalkTitle; the default style without one.
HudTitleAttribute TalkStyle(int nColorIndex) {
  const HudSetting& s = HudSetting::Instance();
  // The empty check also protects the clamp below, whose upper bound would be -1. With three
  // styles, index -1 gives style 0 and index 7 gives style 2.
  if (!s.TalkTitle || s.TalkTitle->empty()) return {};
  const int last = static_cast<int>(s.TalkTitle->size()) - 1;
  return (*s.TalkTitle)[static_cast<size_t>(std::clamp(nColorIndex, 0, last))];
}

}  // namespace

// ---- a bubble ----

HUDTalk::~HUDTalk() {
  ReleaseQuads();
}

bool HUDTalk::Expired() const {
  // The comparison is strict: a bubble shown at time 10 for 5 seconds is still live at exactly 15.
  return m_bEnded || !m_tf || engine::Time::time() > m_fEndTime;
}

void HUDTalk::ReleaseQuads() {
  // The quads go first because those of animated sprites point at the objects in m_gifs, which are
  // destroyed further down.
  ClearSprite();
  m_HyperlinkNode.Clear();
  m_bHaveHyperlink = false;
  m_gifs.clear();
  m_bEnded = true;
}

void HUDTalk::InsertQuad(HUDVertex* v) {
  if (v->AtlasID < 0) return;  // a sprite the atlas lacks: nothing to draw
  // Atlas id 0 marks a glyph, which is drawn from the title font's texture; a positive id selects
  // that atlas's mesh. The mesh is noted on the quad so that StepGifs can take it out again and a
  // font rebuild can mark it dirty.
  HUDMesh* mesh = v->AtlasID == 0 ? m_MeshRender.FontMesh(GetHUDTitleFont())
                                  : m_MeshRender.QueryMesh(v->AtlasID);
  mesh->PushHUDVertex(v);
  v->hudMesh = mesh;
}

void HUDTalk::PushGlyphs(const HudTitleAttribute& style, char16_t ch, float x, float y, bool custom,
                         engine::Color32 customColor) {
  text::Font* font = GetHUDTitleFont();
  text::GlyphRecord g;
  // A character the font lacks adds no quad, which agrees with the zero size ShowTalk gave it.
  if (!font || !font->GetCharacterInfo(ch, g)) return;
  const auto ox = static_cast<float>(style.OffsetX), oy = static_cast<float>(style.OffsetY);
  if (style.Style != HudTitleAttribute::Effect::None)
    PushShadow(g, ch, x, y, style.clrShadow, ox, oy);
  // An outline is the shadow drawn at all four diagonals. With offsets 1 and 1 the copies sit at
  // (1,1), (1,-1), (-1,1) and (-1,-1), all pushed before the glyph so that it covers them.
  if (style.Style == HudTitleAttribute::Effect::Outline) {
    PushShadow(g, ch, x, y, style.clrShadow, ox, -oy);
    PushShadow(g, ch, x, y, style.clrShadow, -ox, oy);
    PushShadow(g, ch, x, y, style.clrShadow, -ox, -oy);
  }
  // A colour from the mark-up replaces the style's four-corner gradient with one flat colour; the
  // shadow keeps the style's colour.
  if (custom)
    PushChar(g, ch, x, y, customColor, customColor, customColor, customColor);
  else
    PushChar(g, ch, x, y, ToColor32(style.clrLeftUp), ToColor32(style.clrLeftDown),
             ToColor32(style.clrRightUp), ToColor32(style.clrRightDown));
}

void HUDTalk::ShowTalk(const std::string& szTalk, int nColorIndex) {
  const HudSetting& s = HudSetting::Instance();
  const HudTitleAttribute style = TalkStyle(nColorIndex);
  HUDTextParse& parser = HUDTextParse::Instance();
  parser.ParseText(szTalk);
  text::Font* font = GetHUDTitleFont();
  if (font) {
    // Glyphs must be requested before GetCharacterInfo can be relied on to find them. The "o" is
    // requested separately because it measures spaces and may not occur in the text.
    font->RequestCharactersInTexture(parser.m_szText);
    font->RequestCharactersInTexture("o");
  }
  const int L0 = font ? font->lineHeight() : 0;
  // The parser is shared and its next ParseText replaces this text, so the bubble keeps a copy for
  // requesting its glyphs again after a font rebuild.
  m_szTalk = parser.m_szText;
  m_HyperlinkNode.Clear();
  m_bEnded = false;

  // Reserves indices 0 to 8 for the frame, whose size is not known until the text is laid out.
  // SlicedFill and both Offset calls below rely on these nine coming first.
  for (int i = 0; i < 9; ++i) PushSprite(s.m_nTalkBk, 0, 0, 0, 0);

  // Sizes.
  const CAtlasMng& atlas = CAtlasMng::instance();
  UISpriteGifManager& gifs = UISpriteGifManager::Instance();
  // -1 means not measured yet; the width is looked up at the first space and reused for the
  // others.
  int blankWidth = -1;
  for (int i = 0; i < parser.m_SpriteCount; ++i) {
    HUDCharInfo& r = parser.m_Sprites[static_cast<size_t>(i)];
    int w = r.SpriteWidth, h = r.SpriteHeight;
    if (r.bChar) {
      text::GlyphRecord g;
      if (r.ch == u' ') {
        if (blankWidth < 0)
          blankWidth = font && font->GetCharacterInfo(U'o', g) ? HUDVertex::GetCharWidth(g) : 0;
        w = blankWidth;
        h = L0;
      } else if (font && font->GetCharacterInfo(r.ch, g)) {
        w = HUDVertex::GetCharWidth(g);
        h = g.glyphHeight();
      } else {
        w = h = 0;
      }
    } else if (r.CharType == UIFontUnitType::UnitType_Gif) {
      w = gifs.GetSpriteGifWidth(r.SpriteID);
      h = gifs.GetSpriteGifHeight(r.SpriteID);
    } else if (r.CharType == UIFontUnitType::UnitType_Icon) {
      // An icon the atlas lacks keeps the size the parser gave it, so it still takes up room in
      // the line.
      if (const UISpriteInfo* sprite = atlas.GetSpriteByID(r.SpriteID)) {
        w = static_cast<int>(sprite->outer.width + 0.5f);
        h = static_cast<int>(sprite->outer.height + 0.5f);
      }
    }
    // The record stores 16-bit sizes, so a larger value is capped at 32767 instead of wrapping to
    // a negative width.
    r.SpriteWidth = static_cast<int16_t>(std::clamp(w, 0, 32767));
    r.SpriteHeight = static_cast<int16_t>(std::clamp(h, 0, 32767));
  }

  // Lines: a record that would pass the wrap width, or a line break, starts a new line.
  int x = 0, top = 0, lineHeight = L0, line = 0, widest = 0;
  for (int i = 0; i < parser.m_SpriteCount; ++i) {
    HUDCharInfo& r = parser.m_Sprites[static_cast<size_t>(i)];
    // With a wrap width of 300, a record 12 wide at x 290 would end at 302 and moves to the next
    // line, while one 10 wide ends at exactly 300 and stays.
    if (x + r.SpriteWidth > s.m_nTalkWidth || r.CharType == UIFontUnitType::UnitType_Enter) {
      parser.LineHeightAt(line) = static_cast<int16_t>(lineHeight);
      top += lineHeight + style.LineGap;
      lineHeight = L0;
      x = 0;
      ++line;
    }
    r.nX = x;
    r.nY = top;
    r.nLine = line;
    // The gap is added after each record, including the last of a line, so the widest line
    // includes one trailing CharGap.
    x += style.CharGap + r.SpriteWidth;
    lineHeight = std::max<int>(lineHeight, r.SpriteHeight);
    widest = std::max(widest, x);
  }
  // The loop stores a line's height only when the next line starts, so the last line is stored
  // here, before the second pass reads it.
  parser.LineHeightAt(line) = static_cast<int16_t>(lineHeight);
  const int T = top + lineHeight;

  for (int i = 0; i < parser.m_SpriteCount; ++i) {
    HUDCharInfo& r = parser.m_Sprites[static_cast<size_t>(i)];
    r.nY = T - r.nY - parser.LineHeightAt(r.nLine);
    const auto fx = static_cast<float>(r.nX), fy = static_cast<float>(r.nY);
    if (r.bChar) {
      PushGlyphs(style, r.ch, fx, fy, r.bCustomColor, r.CustomColor);
    } else if (r.CharType == UIFontUnitType::UnitType_Gif) {
      // The HUDGif lives on the heap, so the pointer stored in the quad stays valid when m_gifs
      // grows. The slot and the m_HyperlinkNode entry must be added as a pair, because StepGifs
      // uses one index for both.
      m_gifs.push_back({std::make_unique<HUDGif>(), r.SpriteWidth, r.SpriteHeight});
      HUDGif* gif = m_gifs.back().gif.get();
      gif->InitGif(r.SpriteID);
      HUDVertex* v = PushSprite(gif->GetSpriteID(), r.SpriteWidth, r.SpriteHeight, fx, fy);
      v->hudGif = gif;
      m_HyperlinkNode.Add(v);
      m_bHaveHyperlink = true;
    } else if (r.CharType == UIFontUnitType::UnitType_Icon) {
      PushSprite(r.SpriteID, 0, 0, fx, fy);
    }
  }

  const int W = widest + 2 * s.TalkBorderWidth, H = T + 2 * s.TalkBorderHeight;
  SlicedFill(s.m_nTalkBk, W, H, 0, 1);
  const int half = widest / 2;
  // Centres frame and content on the anchor. With a widest line of 100 and the default borders and
  // offset, the frame is 130 wide and moves by (-65, -30), while the content moves by (-50, 0).
  Offset(0, 9, static_cast<float>(-s.TalkBorderWidth - half),
         static_cast<float>(s.m_nTalkBkOffsetY - s.TalkBorderHeight));
  Offset(9, m_aSprite.size, static_cast<float>(-half), 0);

  // Quads join their meshes only now, after sizes and offsets are final.
  for (int i = 0; i < m_aSprite.size; ++i) InsertQuad(m_aSprite[i]);
}

void HUDTalk::UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos, bool& bDirty) {
  if (m_bEnded) return;
  if (!m_tf) {
    m_fEndTime = 0;
  } else {
    engine::Vector3 pos = m_tf->position();
    pos.y += m_fOffsetY;
    // Reprojection is skipped while both the camera and the character stand still. m_bNeedAnchor
    // forces it for a bubble shown without a camera and stays set until a camera is found.
    if (bCameraDirty || m_bNeedAnchor || (pos - m_vPos).sqrMagnitude() > kMoveEpsilon) {
      m_vPos = pos;
      CaleCameraScale(vCameraPos);
      if (render::Camera* cam = HUDMesh::GetHUDMainCamera()) {
        const engine::Vector3 sp = cam->WorldToScreenPoint(pos);
        m_vScreenPos = {sp.x, sp.y};
        m_bNeedAnchor = false;
      }
      OnChangeScreenPos();
    }
  }
  m_MeshRender.FillMesh();
  if (m_MeshRender.m_bMeshDirty) bDirty = true;
  // Runs after the mesh flag has been read, so StepGifs reports its own changes through bDirty.
  if (m_bHaveHyperlink) StepGifs(bDirty);
  if (Expired()) {
    // Tested before the quads are released, so that the next refill drops what the buffer still
    // shows of this bubble.
    if (m_aSprite.size > 0) bDirty = true;
    ReleaseQuads();
  }
}

void HUDTalk::StepGifs(bool& bDirty) {
  const float dt = engine::Time::deltaTime();
  for (int i = 0; i < m_HyperlinkNode.size; ++i) {
    HUDVertex* v = m_HyperlinkNode[i];
    const GifSlot& slot = m_gifs[static_cast<size_t>(i)];
    HUDGif* gif = slot.gif.get();
    if (!gif || !gif->Update(dt)) continue;
    const int sprite = gif->GetSpriteID();
    // The animation may advance without changing its sprite, and then the mesh can stay as it is.
    if (sprite == v->SpriteID) continue;
    bDirty = true;
    // The new frame may lie in another atlas, so the quad leaves its old mesh before InsertQuad
    // picks one by the new AtlasID. Clearing hudMesh matters when the atlas lacks the sprite:
    // InsertQuad then returns early and no stale mesh pointer remains.
    if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
    v->hudMesh = nullptr;
    v->SpriteID = sprite;
    // An unknown sprite zeroes the quad's size; the layout size is kept aside for that.
    v->InitSprite(slot.width, slot.height);
    v->Scale = m_fScale;
    InsertQuad(v);
  }
}

// ---- the renderer ----

HUDTalkRender& HUDTalkRender::Instance() {
  engine::Context& context = engine::Context::Current();
  if (HUDTalkRender* render = context.SlotIfCreated<HUDTalkRender>()) return *render;
  // The pool's and the HUD state's slots first, so the bubbles' quads return while the pool still
  // exists (the context destroys its slots in reverse order).
  HUDVertex::Pool();
  HUDMesh::State();  // outlives the meshes, which read it
  return context.Slot<HUDTalkRender>();
}

HUDTalkRender::HUDTalkRender() = default;
HUDTalkRender::~HUDTalkRender() = default;

void HUDTalkRender::ShowTalk(engine::Transform* tf, const std::string& szTalk, float fOffsetY,
                             float fShowTime, int nColorIndex) {
  if (!tf) return;
  // Subscribes once, at the first bubble. The event reports every font, so rebuilds of fonts other
  // than the title font are filtered out.
  if (!fontRebuilt_.active()) {
    fontRebuilt_ = text::FontLibrary::Current().fontTextureRebuilt.Subscribe([this](text::Font* f) {
      if (f && f == HUDTitleBase::GetHUDTitleFont()) OnAllFontChanged(f);
    });
  }
  // The replaced bubble gives up its quads but stays in the list; TryRenderTalk erases it later.
  // Bubbles that have already ended are skipped.
  for (auto& talk : m_TalkList) {
    if (talk->m_tf.Get() != tf || talk->Ended()) continue;
    talk->ReleaseQuads();
    talk->m_fEndTime = 0;
    m_bMeshDirty = true;
  }
  const HudSetting& s = HudSetting::Instance();
  // With the default settings, 0.5 becomes 5 seconds, while exactly 1 is kept.
  if (fShowTime < 1) fShowTime = s.m_fTalkShowTime;

  auto talk = std::make_unique<HUDTalk>();
  talk->m_tf = tf;
  talk->m_fOffsetY = s.m_fTalkOffsetY + fOffsetY;
  talk->m_vPos = tf->position();
  talk->m_vPos.y += talk->m_fOffsetY;
  talk->m_fEndTime = engine::Time::time() + fShowTime;
  if (render::Camera* cam = HUDMesh::GetHUDMainCamera()) {
    const engine::Vector3 sp = cam->WorldToScreenPoint(talk->m_vPos);
    talk->m_vScreenPos = {sp.x, sp.y};
    talk->CaleCameraScale(cam->GetTransform().position());
  } else {
    talk->m_bNeedAnchor = true;
  }
  // Comes after the anchor, screen position and scale are set, since the layout is built with
  // them.
  talk->ShowTalk(szTalk, nColorIndex);
  m_TalkList.push_back(std::move(talk));
  m_bMeshDirty = true;
}

void HUDTalkRender::HideAllTalk() {
  // Only drawing stops. Hidden bubbles are still updated and run out of time, so ShowAllTalk
  // brings back just those that have not expired.
  m_bHideAllTalk = true;
  m_bMeshDirty = true;
}

void HUDTalkRender::ShowAllTalk() {
  m_bHideAllTalk = false;
  m_bMeshDirty = true;
}

void HUDTalkRender::UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos) {
  // Every bubble gets the same flag by reference and can only raise it; it is cleared in
  // TryRenderTalk or OnCacelRender.
  for (size_t i = m_TalkList.size(); i-- > 0;)
    m_TalkList[i]->UpdateLogic(bCameraDirty, vCameraPos, m_bMeshDirty);
}

bool HUDTalkRender::TryRenderTalk(render::CommandBuffer& cmdBuffer) {
  if (m_bHideAllTalk) {
    OnCacelRender();
    return false;
  }
  m_bMeshDirty = false;
  // Catches bubbles whose time ran out after their last update as well as those already ended;
  // their destructor returns any quads still held. While bubbles are hidden this line is not
  // reached, so ended ones wait in the list.
  std::erase_if(m_TalkList, [](const std::unique_ptr<HUDTalk>& t) { return t->Expired(); });
  const int before = cmdBuffer.size();
  for (auto& talk : m_TalkList) talk->m_MeshRender.RenderTo(cmdBuffer);
  // Compares sizes because a bubble whose quads joined no mesh may record nothing.
  return cmdBuffer.size() > before;
}

void HUDTalkRender::OnCacelRender() {
  // The bubbles' own mesh sets stay dirty until recorded; unrecorded, they would ask for a
  // refill on every frame.
  m_bMeshDirty = false;
  for (auto& talk : m_TalkList) talk->m_MeshRender.OnCacelRender();
}

void HUDTalkRender::OnAllFontChanged(text::Font* font) {
  for (auto& talk : m_TalkList) {
    // Each text is requested again before its glyphs are looked up, since the rebuilt texture may
    // place them elsewhere.
    if (font) font->RequestCharactersInTexture(talk->m_szTalk);
    for (int i = 0; i < talk->m_aSprite.size; ++i) {
      HUDVertex* v = talk->m_aSprite[i];
      text::GlyphRecord g;
      // Frame, icon and animation quads have a nonzero AtlasID and do not depend on the font
      // texture.
      if (v->AtlasID != 0 || !font || !font->GetCharacterInfo(v->ch, g)) continue;
      v->RebuildCharUV(g);
      // The quad is already in its mesh, so the mesh has to be told that its vertex data changed.
      if (v->hudMesh) v->hudMesh->VertexDirty();
    }
    talk->m_MeshRender.OnChangeFont(font);
  }
  if (!m_TalkList.empty()) m_bMeshDirty = true;
}

}  // namespace korvo
