/*
 * Draws a text whose links can be clicked and are coloured and underlined. Until a callback is
 * set, OnPopulateMesh strips the link mark-up. Afterwards it draws the coloured text, has
 * GetOutputText work out each link's vertex range, turns the ranges into boxes and adds
 * underlines. OnPointerClick tests those boxes, so it answers for the mesh populated last. Offsets
 * are counted in UTF-16 units, while the stored texts are UTF-8.
 */
#include "ui/TextClickLink.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/engine/Console.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Raycast.h"
#include "platform/ui/Registration.h"
#include "ui/LinkMarkup.h"

namespace korvo {

namespace {

using linkmarkup::TagCounter;
using linkmarkup::VisibleUnits;

// Copies by length, so embedded zero characters survive. Malformed UTF-8 is replaced during
// conversion, so a round trip may alter such text.
std::u16string Utf16(const std::string& s) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

std::string Utf8(std::u16string_view s) {
  std::string out;
  icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

// Calls fn(before, name, display) for each link of `text`, `before` being the text between the
// previous link (or the start) and this one; returns the text after the last link. Whether any
// link was found goes to `any`.
template <class F>
std::u16string_view ForEachLink(std::u16string_view text, bool& any, F&& fn) {
  // The views given to fn and the returned one point into text, which must outlive them.
  linkmarkup::LinkScanner scanner(text);
  linkmarkup::Link link;
  size_t last = 0;
  any = false;
  while (scanner.Next(link)) {
    any = true;
    fn(text.substr(last, link.start - last),
       text.substr(link.nameBegin, link.nameEnd - link.nameBegin),
       text.substr(link.displayBegin, link.displayEnd - link.displayBegin));
    last = link.end;
  }
  return text.substr(last);
}

}  // namespace

int TextClickLink::VisibleLength(const std::string& text) {
  return VisibleUnits(Utf16(text));
}

std::string TextClickLink::GetOutputText_Nomal(const std::string& text) {
  const std::u16string s = Utf16(text);
  std::u16string out;
  bool any = false;
  // The callback appends to out while ForEachLink runs; the text after the last link is added once
  // it returns, so the order holds.
  out += ForEachLink(
      s, any, [&](std::u16string_view before, std::u16string_view, std::u16string_view display) {
        out += before;
        out += display;
      });
  // Without links the original string is returned, unaffected by the conversions.
  return any ? Utf8(out) : text;
}

std::string TextClickLink::GetOutputText_Init(const std::string& text) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", m_LinkColor.r, m_LinkColor.g, m_LinkColor.b,
                m_LinkColor.a);
  const std::u16string open = Utf16(std::string("<color=#") + hex + ">");
  constexpr std::u16string_view close = u"</color>";
  const std::u16string s = Utf16(text);
  std::u16string out;
  bool any = false;
  out += ForEachLink(
      s, any, [&](std::u16string_view before, std::u16string_view, std::u16string_view display) {
        out += before;
        out += open;
        out += display;
        out += close;
      });
  return any ? Utf8(out) : text;
}

std::string TextClickLink::GetOutputText(const std::string& text, int vertCount) {
  // Rebuilds m_HrefInfos from scratch. OnPopulateMesh calls this for those ranges and ignores the
  // returned text.
  m_HrefInfos.clear();
  const std::u16string s = Utf16(text);
  const int n = VisibleUnits(s);
  // More vertices than four per counted character: the generator drew tags as glyphs too.
  const bool wide = 4 * n < vertCount;
  constexpr std::u16string_view marker = u"<color=#f9FEC91>";
  constexpr std::u16string_view close = u"</color>";
  // The text built so far and its counts, kept as it grows: what tags take of it as it is,
  // and what is left of it without white space and tags.
  std::u16string b;
  // The first counter measures what tags take with white space included; the second measures what
  // is left without white space.
  TagCounter tags(false), visible(true);
  auto append = [&](std::u16string_view piece) {
    b += piece;
    tags.Feed(piece);
    visible.Feed(piece);
  };
  bool any = false;
  const std::u16string_view rest = ForEachLink(
      s, any,
      [&](std::u16string_view before, std::u16string_view name, std::u16string_view display) {
        append(before);
        // Read before the marker is appended, so the marker's own units are not part of t.
        const int t = wide ? 4 * tags.Taken() : 0;
        append(marker);
        // Read after the marker, whose '>' closes an open '<' before the link: for "a<b" the count
        // drops from 3 to 1.
        const int start = visible.Left();
        HrefInfo__ info;
        // For "ab<link=x>cd</link>" with 16 vertices, wide is false, start is 2 and the display
        // has 2 units, so the range is 8 to 15.
        info.startIndex = 4 * start + t + (wide ? 80 : 0);
        info.endIndex = 4 * (start + VisibleUnits(display)) + t + (wide ? 87 : -1);
        info.name = Utf8(name);
        m_HrefInfos.push_back(std::move(info));
        append(display);
        append(close);
      });
  b += rest;
  return Utf8(b);
}

void TextClickLink::Set_TextLinkFuncCB(std::function<void(const std::string&)> linkFunc) {
  // Set before the repopulation below, which would otherwise strip the mark-up. Mark-up stripped
  // by an earlier rebuild doesn't come back.
  bool_IsLink = true;
  linkFunc_Cb = std::move(linkFunc);
  if (_toFill) {
    _toFill->Clear();
    OnPopulateMesh(*_toFill);
  }
  SetVerticesDirty();  // the links' colour and underlines show at the next rebuild
}

void TextClickLink::OnPopulateMesh(ui::VertexHelper& toFill) {
  _toFill = &toFill;
  if (!bool_IsLink) {
    // The mark-up goes for good: the stripped text becomes the text (and the next rebuild's).
    std::string plain = GetOutputText_Nomal(text());
    // Skipped when nothing changed, so a text without links doesn't set itself again at each
    // rebuild.
    if (plain != text()) SetText(plain);
    m_HrefInfos.clear();
    PopulateWithText(plain, toFill);
    return;
  }
  m_OutputText = GetOutputText_Init(text());
  PopulateWithText(m_OutputText, toFill);
  // Taken before underlines are added, so it covers the text's own vertices. DrawUnderLine gets
  // this number, because its quads make the live count grow.
  const int count = toFill.currentVertCount();
  GetOutputText(text(), count);
  for (HrefInfo__& info : m_HrefInfos) {
    info.boxes.clear();
    info.linefeedIndexList.clear();
    // A link whose first vertex was not generated keeps no boxes, so it can't be clicked.
    if (info.startIndex < 0 || info.startIndex >= count) continue;
    BuildBoxes(toFill, info);
  }
  // A second loop, because BuildBoxes reads the live vertex count: the boxes must be finished
  // before the first underline is appended.
  for (const HrefInfo__& info : m_HrefInfos)
    if (info.startIndex >= 0 && info.startIndex < count) DrawUnderLine(toFill, info, count);
  if (Object().activeInHierarchy()) StartRoutine(RefrehLayout());
}

// Makes one box per line the link covers and records the vertex at which each line begins. The
// start index must lie inside the buffer, since that vertex is read first.
void TextClickLink::BuildBoxes(ui::VertexHelper& toFill, HrefInfo__& info) {
  const int count = toFill.currentVertCount();
  ui::UIVertex v;
  toFill.PopulateUIVertex(v, info.startIndex);
  float xMin = v.position.x, xMax = v.position.x, yMin = v.position.y, yMax = v.position.y;
  auto close = [&] { info.boxes.emplace_back(xMin, yMin, xMax - xMin, yMax - yMin); };
  info.linefeedIndexList.push_back(info.startIndex);
  engine::Vector3 topRight{0, 0, 0};
  for (int i = info.startIndex; i < info.endIndex && i < count; ++i) {
    const int r = (i - info.startIndex) % perCharVerCount;
    toFill.PopulateUIVertex(v, i);
    const engine::Vector3 p = v.position;
    if (r == 1) topRight = p;
    // A zero corner means no glyph has been passed yet. Without this test a first glyph at a
    // negative x would look like a line break.
    const bool cornerSet =
        topRight.x * topRight.x + topRight.y * topRight.y + topRight.z * topRight.z >= 1e-10f;
    // A glyph that starts left of the previous glyph's right corner has wrapped: after a corner at
    // x 200, a start at x 10 opens a new box.
    if (r == 0 && cornerSet && p.x < topRight.x) {
      close();
      info.linefeedIndexList.push_back(i);
      xMin = xMax = p.x;
      yMin = yMax = p.y;
      continue;
    }
    xMin = std::min(xMin, p.x);
    xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y);
    yMax = std::max(yMax, p.y);
  }
  close();
}

// Gathers the bottom corners of a line's glyphs and draws them at the next line start, when the
// lowest corner is known, so the pieces of a line share one height.
void TextClickLink::DrawUnderLine(ui::VertexHelper& toFill, const HrefInfo__& info, int count) {
  std::vector<engine::Vector3> lefts, rights;
  float bottom = FLT_MAX;
  auto flush = [&] {
    for (size_t b = 0; b < lefts.size(); ++b)
      MeshUnderLine(toFill, {lefts[b].x, bottom}, {rights[b].x + m_Offect, bottom});
    lefts.clear();
    rights.clear();
  };
  ui::UIVertex v;
  for (int off = info.startIndex; off < info.endIndex && off < count; off += perCharVerCount) {
    // The link's first vertex is in this list too; that flush finds nothing gathered and draws
    // nothing.
    if (std::find(info.linefeedIndexList.begin(), info.linefeedIndexList.end(), off) !=
        info.linefeedIndexList.end())
      flush();
    // A quad cut short at the end of the buffer has no bottom corners to read.
    if (off + 3 >= count) break;
    toFill.PopulateUIVertex(v, off + 3);
    lefts.push_back(v.position);
    toFill.PopulateUIVertex(v, off + 2);
    rights.push_back(v.position);
    bottom = std::min(bottom, v.position.y);
  }
  flush();
}

// Stretches the dash glyph into a bar: just its texture coordinates are used, with positions
// computed here. From (10, 20) to (30, 20) the bar covers x 9 to 31 and y 17 to 21.
void TextClickLink::MeshUnderLine(ui::VertexHelper& toFill, engine::Vector2 start,
                                  engine::Vector2 end) {
  const engine::Rect r = GetComponent<ui::RectTransform>()
                             ? GetComponent<ui::RectTransform>()->rect()
                             : engine::Rect();
  const text::GenerationSettings s = GetGenerationSettings({r.width, r.height});
  if (!s.font) return;
  if (!underline_) underline_ = std::make_shared<text::TextGenerator>();
  underline_->Populate("\xE2\x80\x94", s);  // U+2014, the em dash
  const auto verts = underline_->verts();
  if (verts.size() < 4) return;  // the font has no such glyph: no piece
  const engine::Vector3 at[4] = {{start.x - 1, start.y - 3, 0},
                                 {end.x + 1, end.y - 3, 0},
                                 {end.x + 1, end.y + 1, 0},
                                 {start.x - 1, start.y + 1, 0}};
  ui::UIVertex quad[4];
  for (int k = 0; k < 4; ++k) {
    quad[k].uv0 = verts[static_cast<size_t>(k)].uv0;
    quad[k].color = m_LinkColor;
    quad[k].position = at[k];
  }
  toFill.AddUIVertexQuad(quad);
}

ui::RectTransform* TextClickLink::Rect_Parent() {
  // Looked up again while nothing is held. The own rect is used when there is no parent object; a
  // parent without a rect gives null.
  if (!rect_Parent) {
    engine::SceneObject* parent = Object().Parent();
    ui::RectTransform* rt =
        parent ? parent->GetComponent<ui::RectTransform>() : GetComponent<ui::RectTransform>();
    if (rt) rect_Parent = *rt;
  }
  return rect_Parent.Get();
}

engine::Routine TextClickLink::RefrehLayout() {
  // Waits so that the layout is rebuilt after OnPopulateMesh has returned, not in the middle of
  // it.
  co_await engine::EndOfFrame{};
  if (ui::RectTransform* rt = Rect_Parent()) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
}

void TextClickLink::OnPointerClick(ui::PointerEventData& data) {
  ui::RectTransform* rt = GetComponent<ui::RectTransform>();
  if (!rt) return;
  engine::Vector2 local;
  // Brings the click into the rect's local space, in which the boxes were measured from vertex
  // positions.
  if (!ui::ScreenPointToLocalPointInRectangle(*rt, data.position, data.pressEventCamera.Get(),
                                              local))
    return;
  // Links are tried in text order and the first box hit ends the search, so a click calls the
  // callback at most once.
  for (const HrefInfo__& info : m_HrefInfos)
    for (const engine::Rect& box : info.boxes)
      if (box.Contains(local)) {
        if (linkFunc_Cb) linkFunc_Cb(info.name);
        return;
      }
}

void TextClickLink::RegisterType() {
  if (engine::TypeRegistry::Find<TextClickLink>()) return;
  // The base types come first, because the registration below inherits from ui::Text.
  ui::RegisterTypes();
  engine::TypeRegistry::Register<TextClickLink>("TextClickLink")
      .Inherit<ui::Text>()
      .Field("m_LinkColor", &TextClickLink::m_LinkColor)
      .Field("m_Offect", &TextClickLink::m_Offect);
}

namespace {
// The comma expression yields true, so initialising this constant performs the registration.
const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&TextClickLink::RegisterType), true);
}  // namespace

}  // namespace korvo
