#pragma once
// A sprite or texture drawn into the rect, tinted by the colour.
//   simple  stretched over the rect (with preserveAspect: the largest rect of the texture's
//           aspect inside it, placed by the pivot);
//   sliced  the borders (texture pixels, one texel per canvas unit) keep their size and the
//           middle stretches; borders wider than the rect shrink in proportion;
//   tiled   the texture repeats at one texel per canvas unit from the rect's bottom-left, the
//           last row and column cut;
//   filled  only fillAmount (0..1) of the image shows, cut along fillMethod from fillOrigin
//           (horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top), texture coordinates cut
//           with it; preserveAspect as for simple.
// RawImage draws a texture with a uv rect, no sprite.

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace ui {

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1 };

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
  FillMethod fillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod m);
  int fillOrigin() const { return fillOrigin_; }
  void SetFillOrigin(int origin);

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
  void PopulateSliced(VertexHelper& vh, engine::Rect r, int tw, int th);
  void PopulateTiled(VertexHelper& vh, engine::Rect r, int tw, int th);
  void PopulateSimple(VertexHelper& vh, engine::Rect r, int tw, int th);

  std::string sprite_;
  ImageType type_ = ImageType::Simple;
  float fillAmount_ = 1;
  bool preserveAspect_ = false;
  FillMethod fillMethod_ = FillMethod::Horizontal;
  int fillOrigin_ = 0;
  engine::Vector4 border_;
  std::shared_ptr<render::Texture> texture_;
  bool loadTried_ = false;
};

class RawImage : public Graphic {
 public:
  RawImage() = default;
  RawImage(const RawImage&) = default;

  const std::shared_ptr<render::Texture>& texture() const { return texture_; }
  void SetTexture(std::shared_ptr<render::Texture> texture);
  // The part of the texture drawn, in texture coordinates (x, y, width, height).
  engine::Rect uvRect() const { return uvRect_; }
  void SetUvRect(engine::Rect r);

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  std::shared_ptr<render::Texture> mainTexture() override { return texture_; }

 private:
  std::shared_ptr<render::Texture> texture_;
  engine::Rect uvRect_{0, 0, 1, 1};
};

}  // namespace ui
