#include "platform/text/TextGenerator.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Unicode.h"

namespace text {
namespace {

constexpr float kFitSlack = 0.01f;  // pixels; layout sums are exact but extents may not be

int PixelSize(float units, float scale) {
  return Font::ClampSize(static_cast<int>(std::lround(units * scale)));
}

float Snap(float v) { return std::floor(v + 0.5f); }

int Column(TextAnchor a) { return static_cast<int>(a) % 3; }
int Row(TextAnchor a) { return static_cast<int>(a) / 3; }

}  // namespace

int TextGenerator::LineHeightPx(int sizePx) { return font_->GetLineMetrics(sizePx).lineHeight; }

// Builds `building_` (lines in pixels); when drawing also `verts_` and `quadGlyphs_` (positions
// relative to each line's start and baseline) and `chars_` (cursor x relative to the line start).
template <bool kDraw>
void TextGenerator::Layout(std::string_view text, const GenerationSettings& s, int basePx,
                           float wrapWidthPx) {
  Font& font = *font_;
  building_.clear();
  colorStack_.clear();
  sizeStack_.clear();
  if constexpr (kDraw) {
    chars_.clear();
    verts_.clear();
    quadGlyphs_.clear();
  }
  if (text.empty()) return;
  const bool wrap = s.horizontalOverflow == HorizontalOverflow::Wrap;
  const float limit = wrapWidthPx + kFitSlack;
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;

  engine::Color32 color = s.color;
  int sizePx = basePx;
  int bold = 0, italic = 0;
  FontStyle style = s.fontStyle;

  Line line{0, 0, 0, 0};
  int charCount = 0;  // UTF-16 units so far
  int vertCount = 0;
  float pen = 0;
  int inkCount = 0;            // drawn characters on this line
  int sizeSinceBreak = 0;      // largest size since the last break opportunity
  bool haveBreak = false;
  Break brk{};
  char32_t prev = 0;
  bool prevWhite = true;

  // Ends the line at `b`; what follows it moves to the start of the new line.
  auto breakAt = [&](const Break& b, int newLineSize) {
    const float ink = line.inkWidth;
    line.maxSize = b.maxSize;
    line.inkWidth = b.inkWidth;
    building_.push_back(line);
    inkCount -= b.inkCount;
    line = Line{b.charIdx, b.vertIdx, newLineSize, inkCount > 0 ? ink - b.x : 0};
    if constexpr (kDraw) {
      for (size_t i = static_cast<size_t>(b.vertIdx); i < verts_.size(); ++i) {
        verts_[i].position.x -= b.x;
      }
      for (size_t i = static_cast<size_t>(b.charIdx); i < chars_.size(); ++i) {
        chars_[i].cursorPos.x -= b.x;
      }
    }
    pen -= b.x;
    haveBreak = false;
  };

  size_t pos = 0;
  while (pos < text.size()) {
    if (s.richText && text[pos] == '<') {
      RichTag tag;
      const size_t length = ParseRichTag(text, pos, tag);
      bool taken = length > 0;
      if (taken) {
        switch (tag.kind) {
          case RichTag::Kind::Color:
            if (!tag.closing) {
              colorStack_.push_back(color);
              color = tag.color;
            } else if (!colorStack_.empty()) {
              color = colorStack_.back();
              colorStack_.pop_back();
            } else {
              taken = false;  // a closing tag with nothing open is text
            }
            break;
          case RichTag::Kind::Size:
            if (!tag.closing) {
              sizeStack_.push_back(sizePx);
              sizePx = PixelSize(static_cast<float>(tag.size), scale);
            } else if (!sizeStack_.empty()) {
              sizePx = sizeStack_.back();
              sizeStack_.pop_back();
            } else {
              taken = false;
            }
            break;
          case RichTag::Kind::Bold:
            if (!tag.closing) {
              ++bold;
            } else if (bold > 0) {
              --bold;
            } else {
              taken = false;
            }
            break;
          case RichTag::Kind::Italic:
            if (!tag.closing) {
              ++italic;
            } else if (italic > 0) {
              --italic;
            } else {
              taken = false;
            }
            break;
        }
      }
      if (taken) {
        style = s.fontStyle | (bold > 0 ? FontStyle::Bold : FontStyle::Normal) |
                (italic > 0 ? FontStyle::Italic : FontStyle::Normal);
        // Tags are ASCII: one character each, no width.
        if constexpr (kDraw) {
          for (size_t i = 0; i < length; ++i) chars_.push_back(CharInfo{{pen, 0}, 0});
        }
        charCount += static_cast<int>(length);
        pos += length;
        continue;
      }
    }

    const char32_t ch = DecodeUtf8(text, pos);
    const int charIdx = charCount;
    charCount += Utf16Length(ch);
    if (ch == '\n') {
      if constexpr (kDraw) chars_.push_back(CharInfo{{pen, 0}, 0});
      line.maxSize = std::max(line.maxSize, sizePx);
      if (inkCount == 0) line.inkWidth = 0;
      building_.push_back(line);
      line = Line{charCount, vertCount, 0, 0};
      pen = 0;
      inkCount = 0;
      haveBreak = false;
      prev = ch;
      prevWhite = true;
      continue;
    }
    const bool white = IsWhiteSpace(ch);
    int advance = 0;
    int glyphIndex = -1;
    if (ch >= 0x20 || ch == '\t') {
      const char32_t drawn = ch == '\t' ? U' ' : ch;
      glyphIndex = font.Find(Font::Key(drawn, sizePx, style), kDraw && !white);
      if (glyphIndex >= 0) advance = font.glyph(glyphIndex).advance * (ch == '\t' ? 4 : 1);
    }

    if (!white) {
      if (inkCount > 0 && (prevWhite || ((IsBreakAnywhere(prev) || IsBreakAnywhere(ch)) &&
                                         !IsNoBreakBefore(ch) && !IsNoBreakAfter(prev)))) {
        brk = Break{charIdx, vertCount, inkCount, pen, line.inkWidth, line.maxSize};
        haveBreak = true;
        sizeSinceBreak = 0;
      }
      if (wrap && inkCount > 0 && pen + static_cast<float>(advance) > limit) {
        if (haveBreak) breakAt(brk, sizeSinceBreak);
        // What moved down may still be too wide: break right before this character.
        if (inkCount > 0 && pen + static_cast<float>(advance) > limit) {
          breakAt(Break{charIdx, vertCount, inkCount, pen, line.inkWidth, line.maxSize}, 0);
        }
      }
      if constexpr (kDraw) {
        if (glyphIndex >= 0) {
          const Font::Glyph& g = font.glyph(glyphIndex);
          const float x0 = pen + g.minX, x1 = pen + g.maxX;
          const float y0 = g.minY, y1 = g.maxY;
          verts_.push_back(TextVertex{{x0, y1, 0}, color, {g.u0, g.v1}});
          verts_.push_back(TextVertex{{x1, y1, 0}, color, {g.u1, g.v1}});
          verts_.push_back(TextVertex{{x1, y0, 0}, color, {g.u1, g.v0}});
          verts_.push_back(TextVertex{{x0, y0, 0}, color, {g.u0, g.v0}});
        } else {
          for (int k = 0; k < 4; ++k) verts_.push_back(TextVertex{{pen, 0, 0}, color, {0, 0}});
        }
        quadGlyphs_.push_back(glyphIndex);
      }
      vertCount += 4;
      ++inkCount;
      line.inkWidth = pen + static_cast<float>(advance);
    }
    line.maxSize = std::max(line.maxSize, sizePx);
    sizeSinceBreak = std::max(sizeSinceBreak, sizePx);
    if constexpr (kDraw) {
      chars_.push_back(CharInfo{{pen, 0}, static_cast<float>(advance)});
      if (ch >= 0x10000) chars_.push_back(CharInfo{{pen + static_cast<float>(advance), 0}, 0});
    }
    pen += static_cast<float>(advance);
    prev = ch;
    prevWhite = white;
  }
  if (inkCount == 0) line.inkWidth = 0;
  if (line.maxSize == 0) line.maxSize = sizePx;
  building_.push_back(line);
}

TextGenerator::Measure TextGenerator::MeasureLines(const GenerationSettings& s) {
  Measure m;
  const float spacing = s.lineSpacing;
  for (size_t i = 0; i < building_.size(); ++i) {
    const Line& l = building_[i];
    m.width = std::max(m.width, l.inkWidth);
    const float h = static_cast<float>(LineHeightPx(l.maxSize));
    m.height += i + 1 < building_.size() ? h * spacing : h;
  }
  return m;
}

bool TextGenerator::Fits(std::string_view text, const GenerationSettings& s, int sizeUnits) {
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
  const float width = s.generationExtents.x * scale;
  Layout<false>(text, s, PixelSize(static_cast<float>(sizeUnits), scale), width);
  const Measure m = MeasureLines(s);
  return m.height <= s.generationExtents.y * scale + kFitSlack && m.width <= width + kFitSlack;
}

// Turns `building_` into output: visible lines, alignment, text units.
void TextGenerator::Place(const GenerationSettings& s) {
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
  const float inv = 1.0f / scale;
  const float w = s.generationExtents.x * scale;
  const float h = s.generationExtents.y * scale;
  const float left = -s.pivot.x * w;
  const float top = (1 - s.pivot.y) * h;
  const float spacing = s.lineSpacing;

  // Visible lines: under truncation only those that fit whole.
  size_t visible = building_.size();
  float blockHeight = 0;
  {
    float offset = 0;
    for (size_t i = 0; i < building_.size(); ++i) {
      const float lh = static_cast<float>(LineHeightPx(building_[i].maxSize));
      if (s.verticalOverflow == VerticalOverflow::Truncate && offset + lh > h + kFitSlack) {
        visible = i;
        break;
      }
      blockHeight = offset + lh;
      offset += lh * spacing;
    }
  }
  const int row = Row(s.textAnchor);
  float blockTop = top;
  if (row == 1) blockTop = top - (h - blockHeight) / 2;
  if (row == 2) blockTop = top - h + blockHeight;

  const size_t vertEnd = visible < building_.size()
                             ? static_cast<size_t>(building_[visible].vertStart)
                             : verts_.size();
  const size_t charEnd = visible < building_.size()
                             ? static_cast<size_t>(building_[visible].startChar)
                             : chars_.size();
  verts_.resize(std::min(vertEnd, verts_.size()));
  chars_.resize(std::min(charEnd, chars_.size()));

  lines_.clear();
  const int column = Column(s.textAnchor);
  float offset = 0;
  for (size_t i = 0; i < visible; ++i) {
    const Line& l = building_[i];
    const LineMetrics m = font_->GetLineMetrics(l.maxSize);
    const float lineTop = Snap(blockTop - offset);
    const float baseline = lineTop - static_cast<float>(m.ascent);
    float x = left;
    if (column == 1) x = left + (w - l.inkWidth) / 2;
    if (column == 2) x = left + w - l.inkWidth;
    x = Snap(x);
    const size_t vEnd = i + 1 < visible ? static_cast<size_t>(building_[i + 1].vertStart)
                                        : verts_.size();
    for (size_t v = static_cast<size_t>(l.vertStart); v < vEnd; ++v) {
      engine::Vector3& p = verts_[v].position;
      p.x = (p.x + x) * inv;
      p.y = (p.y + baseline) * inv;
    }
    const size_t cEnd = i + 1 < visible ? static_cast<size_t>(building_[i + 1].startChar)
                                        : chars_.size();
    for (size_t c = static_cast<size_t>(l.startChar); c < cEnd; ++c) {
      CharInfo& ci = chars_[c];
      ci.cursorPos = {(ci.cursorPos.x + x) * inv, lineTop * inv};
      ci.charWidth *= inv;
    }
    lines_.push_back(LineInfo{l.startChar, static_cast<float>(m.lineHeight) * inv, lineTop * inv});
    offset += static_cast<float>(m.lineHeight) * spacing;
  }
}

bool TextGenerator::Populate(std::string_view text, const GenerationSettings& s) {
  verts_.clear();
  lines_.clear();
  chars_.clear();
  font_ = s.font;
  if (!font_ || !font_->valid()) {
    font_ = nullptr;
    fontSizeUsed_ = 0;
    return false;
  }
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
  int sizeUnits = s.fontSize;
  if (s.resizeTextForBestFit) {
    // The largest size in [min, max] at which the whole text fits the rect.
    int lo = std::max(1, std::min(s.resizeTextMinSize, s.resizeTextMaxSize));
    int hi = std::max(lo, s.resizeTextMaxSize);
    int best = lo;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      if (Fits(text, s, mid)) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    sizeUnits = best;
  }
  fontSizeUsed_ = sizeUnits;
  const float wrapWidth = s.generationExtents.x * scale;
  {
    Font::RequestScope scope(*font_);
    const uint64_t layoutBefore = font_->atlas().layoutVersion();
    Layout<true>(text, s, PixelSize(static_cast<float>(sizeUnits), scale), wrapWidth);
    // The atlas was repacked while laying out: quads made before it point at old places.
    if (font_->atlas().layoutVersion() != layoutBefore) {
      for (size_t q = 0; q < quadGlyphs_.size(); ++q) {
        if (quadGlyphs_[q] < 0) continue;
        const Font::Glyph& g = font_->glyph(quadGlyphs_[q]);
        TextVertex* v = &verts_[q * 4];
        v[0].uv0 = {g.u0, g.v1};
        v[1].uv0 = {g.u1, g.v1};
        v[2].uv0 = {g.u1, g.v0};
        v[3].uv0 = {g.u0, g.v0};
      }
    }
    Place(s);
    // The scope ends here: a rebuilt notice goes out with the output complete.
  }
  return true;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const GenerationSettings& settings) {
  if (!settings.font || !settings.font->valid()) return 0;
  font_ = settings.font;
  GenerationSettings s = settings;
  s.horizontalOverflow = HorizontalOverflow::Overflow;
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
  Layout<false>(text, s, PixelSize(static_cast<float>(s.fontSize), scale), 0);
  return MeasureLines(s).width / scale;
}

float TextGenerator::GetPreferredHeight(std::string_view text,
                                        const GenerationSettings& settings) {
  if (!settings.font || !settings.font->valid()) return 0;
  font_ = settings.font;
  const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1.0f;
  Layout<false>(text, settings, PixelSize(static_cast<float>(settings.fontSize), scale),
                settings.generationExtents.x * scale);
  return MeasureLines(settings).height / scale;
}

}  // namespace text
