#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Console.h"
#include "platform/render/Texture.h"

namespace ui {

void Image::SetSprite(std::string name) {
  if (name == sprite_) return;
  sprite_ = std::move(name);
  SetVerticesDirty();
}

void Image::SetType(ImageType type) {
  if (type == type_) return;
  type_ = type;
  SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
  if (std::isnan(amount)) amount = 0;
  amount = std::clamp(amount, 0.0f, 1.0f);
  if (amount == fillAmount_) return;
  fillAmount_ = amount;
  SetVerticesDirty();
}

void Image::SetPreserveAspect(bool on) {
  if (on == preserveAspect_) return;
  preserveAspect_ = on;
  SetVerticesDirty();
}

}  // namespace ui

namespace ui {

void Image::SetBorder(engine::Vector4 b) {
  if (b == border_) return;
  border_ = b;
  SetVerticesDirty();
}

void Image::SetTexture(std::shared_ptr<render::Texture> texture) {
  if (texture == texture_) return;
  texture_ = std::move(texture);
  loadTried_ = true;
  SetVerticesDirty();
}

std::shared_ptr<render::Texture> Image::mainTexture() {
  if (!texture_ && !loadTried_ && !sprite_.empty()) {
    loadTried_ = true;
    // The GPU copy is ours; the decoded asset goes back at the end of this scope.
    assets::HandleRelease<assets::AssetHandle> handle(
        assets::AssetSystem::LoadAssetSync<assets::Texture2D>(sprite_));
    if (auto decoded = handle ? handle->GetAssetObject<assets::Texture2D>() : nullptr)
      texture_ = render::Texture2D::FromAsset(*decoded);
    else
      engine::Console::Error("Image: no texture \"" + sprite_ + "\"; drawing the plain colour");
  }
  return texture_;
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  const engine::Rect r = drawRect();
  const engine::Color32 c = color32();
  // Slicing needs the texture's size: load it now rather than at the first draw.
  const std::shared_ptr<render::Texture> texture = mainTexture();
  const int tw = texture ? texture->width() : 0, th = texture ? texture->height() : 0;
  if (type_ != ImageType::Sliced || tw <= 0 || th <= 0 || border_ == engine::Vector4{0, 0, 0, 0}) {
    Graphic::OnPopulateMesh(vh);
    return;
  }
  // Borders wider (or taller) than the rect shrink together so they meet in the middle.
  float l = border_.x, b = border_.y, rt = border_.z, t = border_.w;
  if (l + rt > r.width && l + rt > 0) {
    const float k = r.width / (l + rt);
    l *= k;
    rt *= k;
  }
  if (b + t > r.height && b + t > 0) {
    const float k = r.height / (b + t);
    b *= k;
    t *= k;
  }
  const float xs[4] = {r.xMin(), r.xMin() + l, r.xMax() - rt, r.xMax()};
  const float ys[4] = {r.yMin(), r.yMin() + b, r.yMax() - t, r.yMax()};
  const float us[4] = {0, border_.x / tw, 1 - border_.z / tw, 1};
  const float vs[4] = {0, border_.y / th, 1 - border_.w / th, 1};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      const UIVertex quad[4] = {{{xs[i], ys[j], 0}, c, {us[i], vs[j]}},
                                {{xs[i], ys[j + 1], 0}, c, {us[i], vs[j + 1]}},
                                {{xs[i + 1], ys[j + 1], 0}, c, {us[i + 1], vs[j + 1]}},
                                {{xs[i + 1], ys[j], 0}, c, {us[i + 1], vs[j]}}};
      vh.AddUIVertexQuad(quad);
    }
}

}  // namespace ui
