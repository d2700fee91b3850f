/*
 * Holds a text's settings and turns them into glyph quads, preferred sizes and a texture copied
 * from the font's atlas. A setter that changes something only marks the mesh dirty; the layout is
 * done later, in OnPopulateMesh(), by a generator made on first use and shared with the measuring
 * methods. Two atlas versions are remembered: the layout version tells NeedsRebuild() that the
 * drawn quads are out of date, and the pixel version tells mainTexture() to copy again.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/render/Texture.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/TextGenerator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace ui {

// The match is exact, case included, and the output is left untouched when no name fits.
bool ParseTextAlignment(const std::string& name, TextAlignment& out) {
  // The index is cast to the enum, so this order must stay in step with TextAlignment.
  static const std::array<const char*, 9> names{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                "LowerLeft",  "LowerCenter",  "LowerRight"};
  for (size_t i = 0; i < names.size(); ++i) {
    if (name == names[i]) {
      out = static_cast<TextAlignment>(i);
      return true;
    }
  }
  return false;
}

namespace {
// Reports whether the field really changed, which lets the setters skip a rebuild for an equal
// value.
template <class T>
bool Assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}
}  // namespace

void Text::SetText(std::string text) {
  if (Assign(text_, std::move(text))) SetVerticesDirty();
}
void Text::SetFont(std::string fontName) {
  if (Assign(font_, std::move(fontName))) SetVerticesDirty();
}
void Text::SetFontSize(int size) {
  if (Assign(fontSize_, size)) SetVerticesDirty();
}
void Text::SetAlignment(TextAlignment a) {
  if (Assign(alignment_, a)) SetVerticesDirty();
}
void Text::SetLineSpacing(float spacing) {
  if (Assign(lineSpacing_, spacing)) SetVerticesDirty();
}
void Text::SetSupportRichText(bool on) {
  if (Assign(richText_, on)) SetVerticesDirty();
}
void Text::SetHorizontalOverflow(HorizontalWrap w) {
  if (Assign(hWrap_, w)) SetVerticesDirty();
}
void Text::SetVerticalOverflow(VerticalWrap w) {
  if (Assign(vWrap_, w)) SetVerticesDirty();
}

}  // namespace ui

namespace ui {

namespace {
// May give null, and callers allow for it: NeedsRebuild() then says no and mainTexture() returns
// no texture.
text::Font* FindFont(const std::string& name) {
  return text::FontLibrary::Current().Find(name);
}
}  // namespace

text::GenerationSettings Text::GetGenerationSettings(engine::Vector2 extents) const {
  text::Font* font = FindFont(font_);
  // Layout and measuring load a font that is not found; drawing checks elsewhere only look it up.
  // The result can still be null, so callers test the font before using the settings.
  if (!font) font = text::FontLibrary::Current().Load(font_);
  const RectTransform* rt = GetComponent<RectTransform>();
  text::GenerationSettings s;
  s.font = font;
  s.fontSize = fontSize_;
  s.color = color32();
  s.lineSpacing = lineSpacing_;
  s.richText = richText_;
  s.textAnchor = alignment_;
  s.horizontalOverflow = hWrap_;
  s.verticalOverflow = vWrap_;
  s.generationExtents = extents;
  s.pivot = rt ? rt->pivot : engine::Vector2{0.5f, 0.5f};
  // The canvas's factor, so a text measured before its first draw lays out as it will draw.
  const Canvas* canvas = Canvas::Of(Object());
  // A missing canvas or a factor of zero or less falls back to the scale held by the graphic.
  s.scaleFactor = canvas && canvas->scaleFactor > 0 ? canvas->scaleFactor : canvasScale();
  return s;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  PopulateWithText(text_, vh);
}

// The string is a parameter so that something other than the stored text can be drawn with the
// same settings.
void Text::PopulateWithText(std::string_view shown, VertexHelper& vh) {
  if (shown.empty()) return;
  const engine::Rect r = drawRect();
  const text::GenerationSettings s = GetGenerationSettings({r.width, r.height});
  if (!s.font) return;
  if (!drawn_.generator) drawn_.generator = std::make_shared<text::TextGenerator>();
  text::TextGenerator& gen = *drawn_.generator;
  gen.Populate(shown, s);
  // Read after Populate(): should the layout change the atlas, an earlier reading would make
  // NeedsRebuild() ask for another pass at once.
  drawn_.layoutVersion = s.font->atlas().layoutVersion();
  const auto verts = gen.verts();
  // Four vertices make one glyph quad, and an incomplete last group is dropped: 10 vertices give 2
  // quads. Adding to q avoids the unsigned wrap that size() - 4 would have on an empty list.
  for (size_t q = 0; q + 4 <= verts.size(); q += 4) {
    UIVertex quad[4];
    for (size_t k = 0; k < 4; ++k)
      quad[k] = {verts[q + k].position, verts[q + k].color, verts[q + k].uv0};
    vh.AddUIVertexQuad(quad);
  }
}

float Text::preferredWidth() const {
  if (text_.empty()) return 0;
  const text::GenerationSettings s = GetGenerationSettings({0, 0});
  if (!s.font) return 0;
  if (!drawn_.generator) drawn_.generator = std::make_shared<text::TextGenerator>();
  return drawn_.generator->GetPreferredWidth(text_, s);
}

float Text::preferredHeight() const {
  if (text_.empty()) return 0;
  // The height is measured for the current width, so the width has to be settled before this is
  // asked.
  const text::GenerationSettings s = GetGenerationSettings({drawRect().width, 0});
  if (!s.font) return 0;
  if (!drawn_.generator) drawn_.generator = std::make_shared<text::TextGenerator>();
  return drawn_.generator->GetPreferredHeight(text_, s);
}

bool Text::NeedsRebuild() const {
  const text::Font* font = FindFont(font_);
  return font && font->atlas().layoutVersion() != drawn_.layoutVersion;
}

std::shared_ptr<render::Texture> Text::mainTexture() {
  const text::Font* font = FindFont(font_);
  if (!font) return nullptr;
  const text::GlyphAtlas& atlas = font->atlas();
  if (!drawn_.atlas)
    drawn_.atlas = std::make_shared<render::Texture2D>(atlas.width(), atlas.height(),
                                                       render::TextureFormat::Alpha8);
  // The same texture object is returned and updated in place, so its holders need not fetch a new
  // one when glyphs are added.
  if (drawn_.atlasVersion == atlas.version()) return drawn_.atlas;
  // The atlas keeps its bottom row first, a texture its top row first.
  const size_t w = static_cast<size_t>(atlas.width()), h = static_cast<size_t>(atlas.height());
  // The buffer is kept between calls to reuse its memory.
  drawn_.rows.resize(w * h);
  // Flips the rows: with a height of 4, texture row 0 takes atlas row 3 and row 3 takes atlas row
  // 0.
  for (size_t row = 0; row < h; ++row)
    std::copy_n(atlas.pixels().begin() + static_cast<std::ptrdiff_t>((h - 1 - row) * w), w,
                drawn_.rows.begin() + static_cast<std::ptrdiff_t>(row * w));
  drawn_.atlas->UpdateFrom(drawn_.rows, atlas.width(), atlas.height(),
                           render::TextureFormat::Alpha8, atlas.version());
  // Recorded once the copy is done, so the next call returns early until the atlas changes again.
  drawn_.atlasVersion = atlas.version();
  return drawn_.atlas;
}

}  // namespace ui
