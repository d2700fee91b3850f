#pragma once
// A UI text whose text may hold link mark-up, <link=NAME>shown text</link>. In link mode
// (Set_TextLinkFuncCB) every link is drawn in m_LinkColor and underlined, and a click inside a
// link's glyphs calls the callback with NAME; out of link mode the text is stripped of the
// mark-up (for good: set the text after turning link mode on).
//
// The link geometry reads the glyph quads of the fill: four vertices per drawn glyph (top-left,
// top-right, bottom-right, bottom-left), none for white space or tags, so vertex 4k starts the
// k-th drawn glyph. The mark-up is read in one pass over UTF-16 (ui/LinkMarkup.h), so indices
// count UTF-16 units. Main thread only.
//
// Authored fields (besides Text's): m_LinkColor, m_Offect.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/text/TextGenerator.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/VertexHelper.h"

namespace korvo {

// One link of the last fill.
struct HrefInfo__ {
  int startIndex = 0;  // first vertex of the link's first glyph
  int endIndex = 0;    // the link's last vertex (see GetOutputText)
  std::string name;
  std::vector<engine::Rect> boxes;     // hit rectangles, local space, one per line
  std::vector<int> linefeedIndexList;  // vertices where the link's lines begin
};

class TextClickLink : public ui::Text, public ui::PointerClickHandler {
 public:
  static constexpr int perCharVerCount = 4;

  engine::Color32 m_LinkColor{0, 0, 255, 255};
  float m_Offect = 1;  // added at the right end of every underline piece
  std::string m_OutputText;
  std::vector<HrefInfo__> m_HrefInfos;
  bool bool_IsLink = false;
  std::function<void(const std::string&)> linkFunc_Cb;

  TextClickLink() = default;
  // A copy keeps the authored fields; its fill buffer and cached parent are its own.
  TextClickLink(const TextClickLink& o)
      : Text(o), PointerClickHandler(o), m_LinkColor(o.m_LinkColor), m_Offect(o.m_Offect) {}

  // Link mode on for good, the callback replaced, and the link records rebuilt at once from the
  // last fill's buffer (the drawn mesh follows at the next rebuild).
  void Set_TextLinkFuncCB(std::function<void(const std::string&)> linkFunc);

  void OnPointerClick(ui::PointerEventData& data) override;

  // The text passes, public for tests: every link reduced to its display text; every link
  // coloured; the link records for a fill of `vertCount` vertices.
  std::string GetOutputText_Nomal(const std::string& text);
  std::string GetOutputText_Init(const std::string& text);
  std::string GetOutputText(const std::string& text, int vertCount);
  // Characters that become glyphs: the length in UTF-16 units without white space and tags.
  int VisibleLength(const std::string& text);

  static void RegisterType();

 protected:
  void OnPopulateMesh(ui::VertexHelper& toFill) override;

 private:
  ui::RectTransform* Rect_Parent();
  engine::Routine RefrehLayout();
  void BuildBoxes(ui::VertexHelper& toFill, HrefInfo__& info);
  // `count`: the glyph vertices of the fill (underline pieces are appended after them).
  void DrawUnderLine(ui::VertexHelper& toFill, const HrefInfo__& info, int count);
  void MeshUnderLine(ui::VertexHelper& toFill, engine::Vector2 start, engine::Vector2 end);

  // The graphic's own vertex buffer of the last fill (it lives as long as the graphic).
  ui::VertexHelper* _toFill = nullptr;
  engine::Ref<ui::RectTransform> rect_Parent;
  std::shared_ptr<text::TextGenerator> underline_;  // lays the underline glyph out
};

}  // namespace korvo
