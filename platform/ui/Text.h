#pragma once
// A text label: the string (UTF-8), the font by resource name, size, colour, alignment and the
// overflow rules that the text generator will honour when drawing.

#include <memory>
#include <string>
#include <vector>

#include "platform/text/TextGenerator.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Layout.h"

namespace render {
class Texture2D;
}

namespace ui {

// Where the text sits inside its rect, and how it wraps: the text generator's own settings.
using TextAlignment = text::TextAnchor;
using HorizontalWrap = text::HorizontalOverflow;
using VerticalWrap = text::VerticalOverflow;

// The alignment of a name ("MiddleCenter"); false when there is no such name.
bool ParseTextAlignment(const std::string& name, TextAlignment& out);

class Text : public Graphic, public ILayoutElement {
 public:
  Text() = default;
  Text(const Text&) = default;

  const std::string& text() const { return text_; }
  void SetText(std::string text);

  const std::string& font() const { return font_; }
  void SetFont(std::string fontName);
  int fontSize() const { return fontSize_; }
  void SetFontSize(int size);
  TextAlignment alignment() const { return alignment_; }
  void SetAlignment(TextAlignment a);
  float lineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float spacing);
  bool supportRichText() const { return richText_; }
  void SetSupportRichText(bool on);
  HorizontalWrap horizontalOverflow() const { return hWrap_; }
  void SetHorizontalOverflow(HorizontalWrap w);
  VerticalWrap verticalOverflow() const { return vWrap_; }
  void SetVerticalOverflow(VerticalWrap w);

  // The generator's settings for this text in a rect of `extents` (the font is loaded when it
  // is not yet; null when it cannot be).
  text::GenerationSettings GetGenerationSettings(engine::Vector2 extents) const;

  // Layout: the width of the text unwrapped, the height of the text wrapped at the rect's
  // width (text units).
  float preferredWidth() const override;
  float preferredHeight() const override;

 protected:
  // Glyph quads from text::TextGenerator with the font of the context's FontLibrary; the font
  // atlas is copied into a texture whenever its pixels change.
  void OnPopulateMesh(VertexHelper& vh) override;
  // The same fill for another string (the component's text stays as it is).
  void PopulateWithText(std::string_view shown, VertexHelper& vh);
  std::shared_ptr<render::Texture> mainTexture() override;
  bool NeedsRebuild() const override;

 private:
  struct Drawn {
    std::shared_ptr<text::TextGenerator> generator;
    std::shared_ptr<render::Texture2D> atlas;
    uint64_t atlasVersion = 0;   // of the font atlas pixels last copied
    std::vector<uint8_t> rows;   // the atlas turned top row first
    uint64_t layoutVersion = 0;  // of the font atlas the quads were placed in
  };
  mutable Drawn drawn_;  // measuring reuses the generator

  std::string text_;
  std::string font_ = "Font/huakang";
  int fontSize_ = 14;
  TextAlignment alignment_ = TextAlignment::UpperLeft;
  float lineSpacing_ = 1;
  bool richText_ = true;
  HorizontalWrap hWrap_ = HorizontalWrap::Wrap;
  VerticalWrap vWrap_ = VerticalWrap::Truncate;
};

}  // namespace ui
