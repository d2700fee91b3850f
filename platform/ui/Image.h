#pragma once
// A sprite or texture drawn into the rect, tinted by the colour; a filled image shows only
// fillAmount (0..1) of itself.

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

 private:
  std::string sprite_;
  ImageType type_ = ImageType::Simple;
  float fillAmount_ = 1;
  bool preserveAspect_ = false;
};

}  // namespace ui
