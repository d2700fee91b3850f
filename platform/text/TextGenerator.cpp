// Sections:
//   helpers            pixel sizes, snapping, anchors, the line-metrics memo
//   Layout             one pass over the text: tags, decoding, glyphs, wrapping, quads
//   MeasureLines, Fits the block's size, for best fit and preferred sizes
//   FinishLine, Place  alignment, scaling, truncation and the vertical anchor
//   Populate           best fit, the request scope, the public entry points

#include "platform/text/TextGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "platform/text/Unicode.h"

#if defined(__GNUC__)
#define KORVO_TEXT_INLINE __attribute__((always_inline))
#else
#define KORVO_TEXT_INLINE
#endif

namespace text {
namespace {

constexpr float kFitSlack = 0.01f;  // pixels; layout sums are exact but extents may not be

int PixelSize(float units, float scale) {
  return Font::ClampSize(static_cast<int>(std::lround(units * scale)));
}

float Snap(float v) {
  return std::floor(v + 0.5f);
}

int Column(TextAnchor a) {
  return static_cast<int>(a) % 3;
}
int Row(TextAnchor a) {
  return static_cast<int>(a) / 3;
}

}  // namespace

TextGenerator::TextGenerator() = default;

void TextGenerator::ClearHints() {
  std::fill(std::begin(hints_), std::end(hints_), Hint{});
}

void TextGenerator::CheckHints(size_t textBytes) {
  // Distinct characters are at most the text's bytes.
  size_t want = std::bit_ceil(std::clamp(textBytes, kMinHints, kMaxHints));
  if (want > hints_.size()) {
    hints_.assign(want, Hint{});
    hintMask_ = static_cast<char32_t>(want - 1);
  }
  if (hintFont_ != font_->lifeToken() || hintLayout_ != font_->atlas().layoutVersion()) {
    ClearHints();
    hintFont_ = font_->lifeToken();
    hintLayout_ = font_->atlas().layoutVersion();
  }
}

const LineMetrics& TextGenerator::Metrics(int sizePx) {
  if (metricsFont_ != font_ || metricsSize_ != sizePx) {
    metrics_ = font_->GetLineMetrics(sizePx);
    metricsFont_ = font_;
    metricsSize_ = sizePx;
  }
  return metrics_;
}

int TextGenerator::LineHeightPx(int sizePx) {
  return Metrics(sizePx).lineHeight;
}

// Builds `building_` (lines in pixels). When drawing it also writes `verts_` and `chars_` in
// their final coordinates for an upper-left block, assuming each line's baseline
// from the size in force where the line starts; FinishLine corrects a line whose alignment or
// largest size says otherwise, and Place moves the block to other vertical anchors.
template <bool kDraw>
void TextGenerator::Layout(std::string_view text, const GenerationSettings& s, int basePx,
                           float wrapWidthPx) {
  Font& font = *font_;
  CheckHints(text.size());
  building_.clear();
  colorStack_.clear();
  sizeStack_.clear();
  int quadCount = 0;
  int charCount = 0;  // UTF-16 units so far
  // The helpers below are inlined so that the locals they touch stay in registers.
  auto finish = [&]() KORVO_TEXT_INLINE {
    if constexpr (kDraw) {
      vertCount_ = static_cast<size_t>(quadCount) * 4;
      charCount_ = static_cast<size_t>(charCount);
    }
  };
  if (text.empty()) {
    finish();
    return;
  }
  // The output vectors are buffers that only grow: written by index and cut to length by the
  // counts, so a warm generator neither allocates nor clears. Each character takes at least one
  // byte, so the text's length bounds characters and quads.
  TextVertex* vbuf = nullptr;
  CharInfo* cbuf = nullptr;
  if constexpr (kDraw) {
    const size_t most = text.size() + 1;
    if (chars_.size() < most) chars_.resize(most);
    if (verts_.size() < most * 4) verts_.resize(most * 4);
    vbuf = verts_.data();
    cbuf = chars_.data();
  }
  const bool wrap = s.horizontalOverflow == HorizontalOverflow::Wrap;
  const float limit = wrapWidthPx + kFitSlack;
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
  const float xo = kDraw ? Snap(frame_.left) : 0;  // the pen's x at a line's start
  const float limitX = limit + xo;

  engine::Color32 color = s.color;
  int sizePx = basePx;
  int bold = 0, italic = 0;
  FontStyle style = s.fontStyle;

  Line line{0, 0, 0, 0, 0, 0, 0};
  auto startLine = [&](Line& l) KORVO_TEXT_INLINE {
    if constexpr (kDraw) {
      l.top = Snap(frame_.top - frameOffset_);
      l.base = l.top - static_cast<float>(Metrics(sizePx).ascent);
    }
  };
  startLine(line);
  float penX = xo;         // the pen, in pixels before alignment and scaling
  int sizeSinceBreak = 0;  // largest size since the last break opportunity
  bool haveBreak = false;
  Break brk{};
  uint8_t prevFlags = Font::kWhiteSpace;
  bool prevWhite = true;

  // Ends the line at `b`; what follows it moves to the start of the new line.
  auto breakAt = [&](const Break& b, int newLineSize) KORVO_TEXT_INLINE {
    const float ink = line.inkWidth;
    // The tail was written at the baseline the line started with, whatever FinishLine decides.
    const float tailBase = line.base;
    line.maxSize = b.maxSize;
    line.inkWidth = b.inkWidth;
    if constexpr (kDraw) line = FinishLine(line, b.vertIdx, b.charIdx);
    building_.push_back(line);
    line =
        Line{b.charIdx, b.vertIdx, newLineSize, quadCount * 4 > b.vertIdx ? ink - b.x : 0, 0, 0, 0};
    startLine(line);
    if constexpr (kDraw) {
      const float dx = -b.x;
      const float dy = line.base - tailBase;
      for (int i = b.vertIdx; i < quadCount * 4; ++i) {
        vbuf[i].position.x += dx;
        vbuf[i].position.y += dy;
      }
      const float top = line.top;
      for (int i = b.charIdx; i < charCount; ++i)
        cbuf[i].cursorPos = {cbuf[i].cursorPos.x + dx, top};
    }
    penX -= b.x;
    haveBreak = false;
  };

  size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead == '<' && s.richText) {
      RichTag tag;
      const size_t length = ParseRichTag(text, pos, tag);
      bool taken = length > 0;
      if (taken) {
        switch (tag.kind) {
          case RichTag::Kind::Color:
            if (!tag.closing) {
              const engine::Color32 saved = color;
              colorStack_.push_back(saved);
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
              const int saved = sizePx;
              sizeStack_.push_back(saved);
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
          const CharInfo at{{penX, line.top}, 0};
          for (size_t i = 0; i < length; ++i) cbuf[static_cast<size_t>(charCount) + i] = at;
        }
        charCount += static_cast<int>(length);
        pos += length;
        continue;
      }
    }

    char32_t ch;
    if (lead < 0x80) {
      ch = lead;
      ++pos;
    } else if ((lead & 0xF0) == 0xE0 && pos + 2 < text.size() + 0 &&
               (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80 &&
               (static_cast<unsigned char>(text[pos + 2]) & 0xC0) == 0x80 &&
               ((ch = (char32_t(lead & 0x0F) << 12) |
                      (char32_t(static_cast<unsigned char>(text[pos + 1]) & 0x3F) << 6) |
                      char32_t(static_cast<unsigned char>(text[pos + 2]) & 0x3F)) >= 0x800) &&
               (ch < 0xD800 || ch > 0xDFFF)) {
      pos += 3;  // the common three-byte form (CJK), checked as DecodeUtf8 would
    } else {
      size_t at = pos;
      ch = DecodeUtf8(text, at);
      pos = at;
    }
    const int charIdx = charCount;
    charCount += Utf16Length(ch);
    float advance = 0;
    int glyphIndex = -1;
    uint8_t flags;
    if (ch >= 0x20) [[likely]] {
      const uint64_t key = Font::Key(ch, sizePx, style);
      Hint& hint = hints_[ch & hintMask_];
      if ((hint.tagged & kKeyMask) == key) [[likely]] {
        glyphIndex = hint.index;
        advance = hint.advance;
        flags = static_cast<uint8_t>(hint.tagged >> 48);
        if constexpr (kDraw) font.MarkUsed(glyphIndex);
      } else {
        // A valid font always gives a glyph (the missing-glyph box at worst).
        glyphIndex = font.Find(key, kDraw);
        const Font::Glyph& g = font.glyph(glyphIndex);
        flags = g.flags;
        advance = g.fAdvance;
        if constexpr (kDraw) {
          // A repack may have dropped glyphs that other entries name.
          if (font.atlas().layoutVersion() != hintLayout_) {
            ClearHints();
            hintLayout_ = font.atlas().layoutVersion();
          }
          if (g.placed) hint = Hint{key | (uint64_t(flags) << 48), glyphIndex, advance};
        }
      }
    } else if (ch == '\n') {
      if constexpr (kDraw) cbuf[charIdx] = CharInfo{{penX, line.top}, 0};
      line.maxSize = std::max(line.maxSize, sizePx);
      if (quadCount * 4 == line.vertStart) line.inkWidth = 0;
      if constexpr (kDraw) line = FinishLine(line, quadCount * 4, charCount);
      building_.push_back(line);
      line = Line{charCount, quadCount * 4, 0, 0, 0, 0, 0};
      startLine(line);
      penX = xo;
      haveBreak = false;
      prevFlags = Font::kWhiteSpace;
      prevWhite = true;
      continue;
    } else if (ch == '\t') {
      advance = font.glyph(font.Find(Font::Key(U' ', sizePx, style), kDraw)).fAdvance * 4;
      flags = Font::kWhiteSpace;
    } else {
      flags = IsWhiteSpace(ch) ? Font::kWhiteSpace : 0;  // other controls draw an empty quad
    }
    const bool white = (flags & Font::kWhiteSpace) != 0;

    if (!white) {
      const bool lineHasInk = quadCount * 4 > line.vertStart;
      if (lineHasInk && (prevWhite || (((prevFlags | flags) & Font::kBreakAnywhere) != 0 &&
                                       (flags & Font::kNoBreakBefore) == 0 &&
                                       (prevFlags & Font::kNoBreakAfter) == 0))) {
        brk = Break{charIdx, quadCount * 4, penX - xo, line.inkWidth, line.maxSize};
        haveBreak = true;
        sizeSinceBreak = 0;
      }
      if (wrap && lineHasInk && penX + advance > limitX) {
        if (haveBreak) breakAt(brk, sizeSinceBreak);
        // What moved down may still be too wide: break right before this character.
        if (quadCount * 4 > line.vertStart && penX + advance > limitX) {
          breakAt(Break{charIdx, quadCount * 4, penX - xo, line.inkWidth, line.maxSize}, 0);
        }
      }
      if constexpr (kDraw) {
        TextVertex* v = vbuf + quadCount * 4;
        if (glyphIndex >= 0) {
          const Font::Glyph& g = font.glyph(glyphIndex);
          const float x0 = penX + g.fMinX, x1 = penX + g.fMaxX;
          const float y0 = line.base + g.fMinY, y1 = line.base + g.fMaxY;
          v[0] = TextVertex{{x0, y1, 0}, color, {g.u0, g.v1}};
          v[1] = TextVertex{{x1, y1, 0}, color, {g.u1, g.v1}};
          v[2] = TextVertex{{x1, y0, 0}, color, {g.u1, g.v0}};
          v[3] = TextVertex{{x0, y0, 0}, color, {g.u0, g.v0}};
        } else {
          const TextVertex empty{{penX, line.base, 0}, color, {0, 0}};
          v[0] = v[1] = v[2] = v[3] = empty;
        }
      }
      ++quadCount;
      line.inkWidth = penX + advance - xo;
    }
    line.maxSize = std::max(line.maxSize, sizePx);
    sizeSinceBreak = std::max(sizeSinceBreak, sizePx);
    if constexpr (kDraw) {
      cbuf[charIdx] = CharInfo{{penX, line.top}, advance};
      if (ch >= 0x10000) cbuf[charIdx + 1] = CharInfo{{penX + advance, line.top}, 0};
    }
    penX += advance;
    prevFlags = flags;
    prevWhite = white;
  }
  if (quadCount * 4 == line.vertStart) line.inkWidth = 0;
  if (line.maxSize == 0) line.maxSize = sizePx;
  finish();
  if constexpr (kDraw) line = FinishLine(line, quadCount * 4, charCount);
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
// Corrects a finished line's placement, while its quads are still in cache: its alignment
// across the rect, its baseline when a larger size on it than the one it started with needs a
// taller line, and pixels to text units.
TextGenerator::Line TextGenerator::FinishLine(Line line, int vertEnd, int charEnd) {
  const Frame& f = frame_;
  const LineMetrics m = Metrics(line.maxSize);
  line.lineHeight = m.lineHeight;
  frameOffset_ += static_cast<float>(m.lineHeight) * f.spacing;
  const float xo = Snap(f.left);
  float x = xo;
  if (f.column == 1) x = Snap(f.left + (f.width - line.inkWidth) / 2);
  if (f.column == 2) x = Snap(f.left + f.width - line.inkWidth);
  const float dx = x - xo;
  const float dy = line.top - static_cast<float>(m.ascent) - line.base;
  line.base = line.top - static_cast<float>(m.ascent);
  const float inv = f.inv;
  if (inv == 1) {
    if (dx == 0 && dy == 0) return line;
    for (int v = line.vertStart; v < vertEnd; ++v) {
      engine::Vector3& p = verts_[static_cast<size_t>(v)].position;
      p.x += dx;
      p.y += dy;
    }
    for (int c = line.startChar; c < charEnd; ++c) chars_[static_cast<size_t>(c)].cursorPos.x += dx;
    return line;
  }
  for (int v = line.vertStart; v < vertEnd; ++v) {
    engine::Vector3& p = verts_[static_cast<size_t>(v)].position;
    p.x = (p.x + dx) * inv;
    p.y = (p.y + dy) * inv;
  }
  for (int c = line.startChar; c < charEnd; ++c) {
    CharInfo& ci = chars_[static_cast<size_t>(c)];
    ci.cursorPos = {(ci.cursorPos.x + dx) * inv, ci.cursorPos.y * inv};
    ci.charWidth *= inv;
  }
  return line;
}

// Keeps the visible lines and moves the block to its vertical anchor.
void TextGenerator::Place(const GenerationSettings& s) {
  const float h = s.generationExtents.y * frame_.scale;
  // Under truncation only lines that fit whole are visible.
  size_t visible = building_.size();
  float blockHeight = 0;
  for (size_t i = 0; i < building_.size(); ++i) {
    const float offset = frame_.top - building_[i].top;
    const float bottom = offset + static_cast<float>(building_[i].lineHeight);
    if (s.verticalOverflow == VerticalOverflow::Truncate && bottom > h + kFitSlack) {
      visible = i;
      break;
    }
    blockHeight = bottom;
  }
  if (visible < building_.size()) {
    vertCount_ = std::min(vertCount_, static_cast<size_t>(building_[visible].vertStart));
    charCount_ = std::min(charCount_, static_cast<size_t>(building_[visible].startChar));
  }
  const int row = Row(s.textAnchor);
  float dy = 0;
  if (row == 1) dy = Snap(-(h - blockHeight) / 2);
  if (row == 2) dy = Snap(-h + blockHeight);
  const float inv = frame_.inv;
  if (dy != 0) {
    const float shift = dy * inv;
    for (size_t v = 0; v < vertCount_; ++v) verts_[v].position.y += shift;
    for (size_t c = 0; c < charCount_; ++c) chars_[c].cursorPos.y += shift;
  }
  lines_.clear();
  for (size_t i = 0; i < visible; ++i) {
    const Line& l = building_[i];
    lines_.push_back(
        LineInfo{l.startChar, static_cast<float>(l.lineHeight) * inv, (l.top + dy) * inv});
  }
}

bool TextGenerator::Populate(std::string_view text, const GenerationSettings& s) {
  vertCount_ = 0;
  charCount_ = 0;
  lines_.clear();
  metricsFont_ = nullptr;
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
    const float w = s.generationExtents.x * scale;
    const float h = s.generationExtents.y * scale;
    frame_ = Frame{-s.pivot.x * w, (1 - s.pivot.y) * h, w, scale, 1.0f / scale,
                   s.lineSpacing,  Column(s.textAnchor)};
    // A repack while laying out moves glyphs that quads made before it point at; laying out
    // again finds every glyph in place. A third pass can only be needed when a full atlas had
    // to drop glyphs, and then it is the best there is.
    for (int pass = 0; pass < 3; ++pass) {
      const uint64_t layoutBefore = font_->atlas().layoutVersion();
      frameOffset_ = 0;
      Layout<true>(text, s, PixelSize(static_cast<float>(sizeUnits), scale), wrapWidth);
      if (font_->atlas().layoutVersion() == layoutBefore) break;
    }
    Place(s);
    // The scope ends here: a rebuilt notice goes out with the output complete.
  }
  return true;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const GenerationSettings& settings) {
  if (!settings.font || !settings.font->valid()) return 0;
  font_ = settings.font;
  metricsFont_ = nullptr;
  GenerationSettings s = settings;
  s.horizontalOverflow = HorizontalOverflow::Overflow;
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
  Layout<false>(text, s, PixelSize(static_cast<float>(s.fontSize), scale), 0);
  return MeasureLines(s).width / scale;
}

float TextGenerator::GetPreferredHeight(std::string_view text, const GenerationSettings& settings) {
  if (!settings.font || !settings.font->valid()) return 0;
  font_ = settings.font;
  metricsFont_ = nullptr;
  const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1.0f;
  Layout<false>(text, settings, PixelSize(static_cast<float>(settings.fontSize), scale),
                settings.generationExtents.x * scale);
  return MeasureLines(settings).height / scale;
}

}  // namespace text
