#pragma once
// Lays a string out with a font: one quad (4 vertices: top-left, top-right, bottom-right,
// bottom-left) per drawn character and none for white space or rich-text tags, with wrapping,
// overflow, alignment, line spacing, best fit and rich-text tags.
//
// Coordinates: the local space of a rect of `generationExtents` whose pivot is at the origin,
// y up, in text units (pixels divided by `scaleFactor`). Character indices count UTF-16 code
// units of the text after decoding (a malformed UTF-8 byte is one U+FFFD; tags count their
// characters).
//
// A generator is a free object: it keeps its output buffers and a small memo of the glyphs it
// used between calls, so a warm fill into a reused generator allocates nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/text/Font.h"
#include "platform/text/RichText.h"

namespace text {

// Where the text sits in its rect (the UI toolkit's text alignment is this type).
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
enum class HorizontalOverflow { Wrap = 0, Overflow = 1 };
enum class VerticalOverflow { Truncate = 0, Overflow = 1 };

struct GenerationSettings {
  Font* font = nullptr;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  engine::Color32 color{255, 255, 255, 255};
  float lineSpacing = 1;
  bool richText = true;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
  VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
  engine::Vector2 generationExtents;
  engine::Vector2 pivot{0.5f, 0.5f};
  // Pixels per text unit (a canvas scaler's factor): glyphs are drawn at size × scaleFactor.
  float scaleFactor = 1;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
};

struct TextVertex {
  engine::Vector3 position;
  engine::Color32 color;
  engine::Vector2 uv0;
};

struct LineInfo {
  int startCharIdx = 0;
  float height = 0;  // the line height of its largest size
  float topY = 0;
};

struct CharInfo {
  engine::Vector2 cursorPos;  // pen position at the top of the character's line
  float charWidth = 0;        // advance
};

class TextGenerator {
 public:
  TextGenerator();

  // Lays `text` (UTF-8) out. False when the settings have no usable font (output empty).
  bool Populate(std::string_view text, const GenerationSettings& settings);

  // Valid until the next call on this generator.
  std::span<const TextVertex> verts() const { return {verts_.data(), vertCount_}; }
  const std::vector<LineInfo>& lines() const { return lines_; }
  // One entry per UTF-16 unit of the text up to the end of the last visible line.
  std::span<const CharInfo> characters() const { return {chars_.data(), charCount_}; }
  int vertexCount() const { return static_cast<int>(vertCount_); }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  int characterCountVisible() const { return static_cast<int>(charCount_); }
  // The size used: the settings' size, or the one best fit chose.
  int fontSizeUsedForBestFit() const { return fontSizeUsed_; }

  // Measures only (no glyph enters the atlas); the output of the last Populate stays as it is.
  // Width of the text on one line per explicit line break (horizontal overflow).
  float GetPreferredWidth(std::string_view text, const GenerationSettings& settings);
  // Height of all lines of the text wrapped at the settings' width (vertical overflow).
  float GetPreferredHeight(std::string_view text, const GenerationSettings& settings);

 private:
  struct Line {
    int startChar;
    int vertStart;
    int maxSize;     // largest pixel size on the line
    float inkWidth;  // pen position after the last drawn character
    float top;       // drawing: pixels, where the upper anchors place it
    float base;      // drawing: the baseline the line's quads are written at
    int lineHeight;  // drawing: set when the line ends
  };
  // The rect in pixels, for placing lines as they end.
  struct Frame {
    float left, top, width, scale, inv, spacing;
    int column;
  };
  // A place where the line may break: the character that would start the next line.
  struct Break {
    int charIdx;
    int vertIdx;
    float x;
    float inkWidth;
    int maxSize;  // largest size before the break
  };
  struct Measure {
    float width = 0;   // widest line, pixels
    float height = 0;  // all lines, pixels
  };

  template <bool kDraw>
  void Layout(std::string_view text, const GenerationSettings& s, int basePx, float wrapWidthPx);
  Measure MeasureLines(const GenerationSettings& s);
  bool Fits(std::string_view text, const GenerationSettings& s, int sizeUnits);
  Line FinishLine(Line line, int vertEnd, int charEnd);
  void Place(const GenerationSettings& s);
  int LineHeightPx(int sizePx);
  const LineMetrics& Metrics(int sizePx);  // the font's, with the last size remembered

  // Buffers that only grow; the counts say how much of them is output.
  std::vector<TextVertex> verts_;
  std::vector<CharInfo> chars_;
  size_t vertCount_ = 0;
  size_t charCount_ = 0;
  std::vector<LineInfo> lines_;
  std::vector<Line> building_;
  std::vector<engine::Color32> colorStack_;
  std::vector<int> sizeStack_;
  // The glyphs last used, by the low bits of the character, with what a layout needs of them,
  // so a hit reads one entry. Valid for one font while its atlas keeps its layout: every entry
  // names a glyph that is in the atlas. Checked in CheckHints and cleared on any repack.
  struct Hint {
    uint64_t tagged = 0;  // the glyph key, with the character classes in bits 48..55
    int32_t index = -1;
    float advance = 0;
  };
  // Slots: a power of two, grown to the longest text laid out (up to kMaxHints) so a text of
  // many distinct characters does not evict its own repeats; never shrinks, so a reused
  // generator allocates nothing.
  static constexpr size_t kMinHints = 512, kMaxHints = 8192;
  static constexpr uint64_t kKeyMask = (uint64_t(1) << 34) - 1;
  void CheckHints(size_t textBytes);
  void ClearHints();
  std::vector<Hint> hints_ = std::vector<Hint>(kMinHints);
  char32_t hintMask_ = kMinHints - 1;
  std::shared_ptr<const engine::LifeToken> hintFont_;  // keeps the token, so never reused
  uint64_t hintLayout_ = 0;
  Font* font_ = nullptr;
  const Font* metricsFont_ = nullptr;
  int metricsSize_ = 0;
  LineMetrics metrics_;
  Frame frame_{};
  float frameOffset_ = 0;  // pixels from the rect's top to the next line
  int fontSizeUsed_ = 0;
};

}  // namespace text
