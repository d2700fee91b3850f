#pragma once
// A sprite or texture drawn into the rect, tinted by the colour; a filled image shows only
// fillAmount (0..1) of itself. A sliced image keeps its borders (texture pixels, one texel per
// canvas unit) at their size and stretches the middle; borders wider than the rect shrink in
// proportion. Tiled and filled draw as simple for now.

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace ui {

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };

class Image : public Graphic {
 public:
  Image() = default;
  Image(const Image&) = default;

  // Sprite (or texture) by name; empty draws a plain colour quad.
  const std::string& sprite() const { return sprite_; }
  void SetSprite(std::string name);
  ImageType type() const { return type_; }
  void SetType(ImageType type);
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);  // clamped to 0..1
  bool preserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool on);

  // Borders for slicing, in texture pixels: x left, y bottom, z right, w top.
  engine::Vector4 border() const { return border_; }
  void SetBorder(engine::Vector4 b);
  // The texture drawn. Unset, the sprite name is loaded from the asset system at the first
  // draw (a missing asset draws the plain colour).
  void SetTexture(std::shared_ptr<render::Texture> texture);

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  std::shared_ptr<render::Texture> mainTexture() override;

 private:
  std::string sprite_;
  ImageType type_ = ImageType::Simple;
  float fillAmount_ = 1;
  bool preserveAspect_ = false;
  engine::Vector4 border_;
  std::shared_ptr<render::Texture> texture_;
  bool loadTried_ = false;
};

}  // namespace ui
