#pragma once
// The HUD mark-up parser: turns a title or talk text into a flat list of HUDCharInfo records
// (glyphs, link glyphs, icons, animated sprites, spaces, line breaks), each with the colour in
// force, plus the visible text without the mark-up. Positions count UTF-16 code units; UTF-8
// text is decoded first (malformed bytes become U+FFFD).
//
// Mark-up (every tag starts with '['):
//   line feed, "\n"            line break          "\\"  one backslash      other '\'  kept
//   code unit 0                dropped
//   [RRGGBB]                   push colour (hex, alpha 255)
//   [-] or [0#]                pop colour (nothing when the stack is empty)
//   [1#AAARRRGGGBBB]           push colour, decimal groups capped at 255
//   [2#RRRGGGBBB]              push colour, alpha 255
//   [4#id;w;h]                 icon by sprite id      [5#name]   icon by sprite name, 0 x 0
//   [6#id;w;h]                 animated sprite        [8#w-h]    space
//   [7#text;desc], [7#text]    link; "U:", "F:" in front of desc pick the hyperlink type
//   [9#                        the '[' is dropped
// Anything else from a '[' shows as text. Numbers saturate: ids at the int32 range, sizes at the
// int16 range.
//
// One parser per engine context, shared by the layouts and not re-entrant: results stay valid
// until the next text is parsed. Buffers start with room for 100 records and only grow
// (doubling), so steady parsing allocates nothing per character. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "containers/BetterList.h"
#include "hud/text/HUDCharInfo.h"
#include "platform/engine/Math.h"

namespace korvo {

class HUDTextParse {
 public:
  static constexpr int32_t kInitialCapacity = 100;

  // The records; the first m_SpriteCount describe the last text. Its length is the capacity.
  std::vector<HUDCharInfo> m_Sprites = std::vector<HUDCharInfo>(kInitialCapacity);
  int32_t m_SpriteCount = 0;
  // The visible text (UTF-8): the characters and link characters when the text held a '[',
  // otherwise the text as it came in.
  std::string m_szText;
  std::vector<char16_t> m_ValidChars = std::vector<char16_t>(kInitialCapacity);
  int32_t m_nCharCount = 0;
  bool m_bCharDirty = false;  // the text held a '['
  BetterList<engine::Color32> m_colors;
  std::vector<UIFontCustomObject> m_CustomObj;
  // Per-line heights: scratch for the talk-bubble layout, not written by the parser. Starts with
  // 100 entries; a layout with more lines grows it through LineHeightAt.
  std::vector<int16_t> LineHeight = std::vector<int16_t>(kInitialCapacity);

  static HUDTextParse& Instance();

  void ParseText(std::string_view szText);
  void ParseText(std::u16string_view szText);

  // LineHeight[nLine], growing the table (doubling, new entries 0) when the line is past its
  // end; nLine must not be negative.
  int16_t& LineHeightAt(int32_t nLine);

 private:
  void Parse(std::u16string_view s);
  // Reads the tag at s[i] == '['; returns where reading goes on.
  size_t ReadTag(std::u16string_view s, size_t i);
  // A colour tag at s[i] == '[' ([RRGGBB], [-], [0#], [1#...], [2#...]): applied, and its length
  // returned; 0 when there is none.
  size_t ReadColourTag(std::u16string_view s, size_t i);
  size_t ReadLink(std::u16string_view s, size_t i);

  HUDCharInfo& PushRecord();
  void PushChar(char16_t ch, UIFontUnitType type);
  void PushSized(UIFontUnitType type, int32_t id, int32_t w, int32_t h);
  void PushEnter();

  std::u16string m_decoded;  // reused UTF-16 form of UTF-8 input
};

}  // namespace korvo
