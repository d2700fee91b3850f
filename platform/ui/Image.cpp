/*
 * Turns an image's settings into quads for the UI rebuild. Setters compare first and mark the
 * vertices dirty only on a real change, so assigning the same value each frame costs no rebuild.
 * OnPopulateMesh fetches the texture, then picks sliced, tiled or simple geometry, with fills
 * handled as a trimmed simple quad. RawImage shares the quad helper but draws its whole rect with
 * a uv rect given by the caller.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Console.h"
#include "platform/render/Texture.h"
#include "platform/ui/RectTransform.h"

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
  // std::clamp lets NaN through, and NaN never equals itself, so the check below would mark the
  // image dirty on every call.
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

// x, y, z and w are the left, bottom, right and top borders. They are texture pixels when
// computing uvs and canvas units when cutting the rect.
void Image::SetBorder(engine::Vector4 b) {
  if (b == border_) return;
  border_ = b;
  SetVerticesDirty();
}

void Image::SetTexture(std::shared_ptr<render::Texture> texture) {
  if (texture == texture_) return;
  texture_ = std::move(texture);
  // Keeps mainTexture from loading the sprite over this choice, so passing null to replace a
  // texture leaves the plain colour.
  loadTried_ = true;
  SetVerticesDirty();
}

std::shared_ptr<render::Texture> Image::mainTexture() {
  if (!texture_ && !loadTried_ && !sprite_.empty()) {
    // Set before the load so that a missing texture logs one error instead of one at every
    // rebuild.
    loadTried_ = true;
    // The GPU copy is ours; the decoded asset goes back at the end of this scope.
    std::shared_ptr<assets::AssetHandle> handle =
        assets::AssetSystem::LoadAssetSync<assets::Texture2D>(sprite_);
    if (auto decoded = handle ? handle->GetAssetObject<assets::Texture2D>() : nullptr)
      texture_ = render::Texture2D::FromAsset(*decoded);
    else
      engine::Console::Error("Image: no texture \"" + sprite_ + "\"; drawing the plain colour");
  }
  return texture_;
}

namespace {

void Quad(VertexHelper& vh, engine::Rect r, engine::Rect uv, engine::Color32 c) {
  const UIVertex quad[4] = {{{r.xMin(), r.yMin(), 0}, c, {uv.xMin(), uv.yMin()}},
                            {{r.xMin(), r.yMax(), 0}, c, {uv.xMin(), uv.yMax()}},
                            {{r.xMax(), r.yMax(), 0}, c, {uv.xMax(), uv.yMax()}},
                            {{r.xMax(), r.yMin(), 0}, c, {uv.xMax(), uv.yMin()}}};
  vh.AddUIVertexQuad(quad);
}

// The largest rect of aspect w:h inside r, placed by the pivot's share of the spare room.
engine::Rect Fit(engine::Rect r, float w, float h, engine::Vector2 pivot) {
  // An empty size has no aspect to keep, and this also avoids dividing by zero below.
  if (w <= 0 || h <= 0 || r.width <= 0 || r.height <= 0) return r;
  const float aspect = w / h;
  // The rect is wider than the texture, so height decides. A 50x50 texture in a 200x100 rect
  // becomes 100 wide, and pivot.x 0.5 moves it right by half of the spare 100.
  if (r.width / r.height > aspect) {
    const float fw = r.height * aspect;
    return {r.x + (r.width - fw) * pivot.x, r.y, fw, r.height};
  }
  const float fh = r.width / aspect;
  return {r.x, r.y + (r.height - fh) * pivot.y, r.width, fh};
}

}  // namespace

void Image::SetFillMethod(FillMethod m) {
  if (m == fillMethod_) return;
  fillMethod_ = m;
  SetVerticesDirty();
}

void Image::SetFillOrigin(int origin) {
  // 0 fills from the left or bottom edge; any other value counts as 1, the right or top edge.
  origin = origin == 0 ? 0 : 1;
  if (origin == fillOrigin_) return;
  fillOrigin_ = origin;
  SetVerticesDirty();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  const engine::Rect r = drawRect();
  // Slicing and tiling need the texture's size: load it now rather than at the first draw.
  const std::shared_ptr<render::Texture> texture = mainTexture();
  const int tw = texture ? texture->width() : 0, th = texture ? texture->height() : 0;
  // Without a texture, or with an all-zero border, there is nothing to slice and the image is
  // drawn as one simple quad.
  if (type_ == ImageType::Sliced && tw > 0 && th > 0 && !(border_ == engine::Vector4{0, 0, 0, 0}))
    PopulateSliced(vh, r, tw, th);
  else if (type_ == ImageType::Tiled && tw > 0 && th > 0)
    PopulateTiled(vh, r, tw, th);
  else
    PopulateSimple(vh, r, tw, th);
}

void Image::PopulateSimple(VertexHelper& vh, engine::Rect r, int tw, int th) {
  const RectTransform* rt = GetComponent<RectTransform>();
  // Fitting comes before the fill, so the fill amount is a share of the fitted picture and not of
  // the whole rect.
  if (preserveAspect_ && tw > 0 && th > 0)
    r = Fit(r, static_cast<float>(tw), static_cast<float>(th),
            rt ? rt->pivot : engine::Vector2{0.5f, 0.5f});
  engine::Rect uv{0, 0, 1, 1};
  if (type_ == ImageType::Filled) {
    if (fillAmount_ <= 0) return;
    // The rect and the uvs are cut by the same share, so the picture is trimmed rather than
    // squeezed. At 0.25 on a rect 200 wide, origin 0 keeps the left 50 with u from 0 to 0.25;
    // origin 1 moves x by 150 and uses u from 0.75 to 1.
    const float f = fillAmount_;
    if (fillMethod_ == FillMethod::Horizontal) {
      const float w = r.width * f;
      if (fillOrigin_ == 0) {
        r.width = w;
        uv.width = f;
      } else {
        r.x += r.width - w;
        r.width = w;
        uv.x = 1 - f;
        uv.width = f;
      }
    } else {
      const float h = r.height * f;
      if (fillOrigin_ == 0) {
        r.height = h;
        uv.height = f;
      } else {
        r.y += r.height - h;
        r.height = h;
        uv.y = 1 - f;
        uv.height = f;
      }
    }
  }
  Quad(vh, r, uv, color32());
}

void Image::PopulateTiled(VertexHelper& vh, engine::Rect r, int tw, int th) {
  if (r.width <= 0 || r.height <= 0) return;
  const float w = static_cast<float>(tw), h = static_cast<float>(th);
  // Bounded so a tiny texture in a huge rect cannot make millions of quads.
  constexpr int kMaxTiles = 10000;
  // One texture pixel covers one canvas unit. The counts stay floats, so a huge rect cannot
  // overflow an int before the limit is tested.
  const float cols = std::ceil(r.width / w), rows = std::ceil(r.height / h);
  if (cols * rows > kMaxTiles) {
    Quad(vh, r, {0, 0, r.width / w, r.height / h}, color32());  // one quad, wrapped uvs
    return;
  }
  const engine::Color32 c = color32();
  for (float y = r.yMin(); y < r.yMax(); y += h)
    for (float x = r.xMin(); x < r.xMax(); x += w) {
      // The last column and row are cut, not scaled: a texture 100 wide in a rect 250 wide gives
      // two full tiles and one 50 wide with u up to 0.5.
      const float cw = std::min(w, r.xMax() - x), ch = std::min(h, r.yMax() - y);
      Quad(vh, {x, y, cw, ch}, {0, 0, cw / w, ch / h}, c);
    }
}

void Image::PopulateSliced(VertexHelper& vh, engine::Rect r, int tw, int th) {
  const engine::Color32 c = color32();
  // Borders wider (or taller) than the rect shrink together so they meet in the middle.
  float l = border_.x, b = border_.y, rt = border_.z, t = border_.w;
  // With borders of 30 and 10 in a rect 20 wide, k is 0.5 and they become 15 and 5, keeping their
  // proportion.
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
  // Uvs use the unshrunk borders, so a shrunken corner still shows its whole piece of the texture.
  // Borders of 10 on a texture 40 wide cut u at 0.25 and 0.75.
  const float us[4] = {0, border_.x / tw, 1 - border_.z / tw, 1};
  const float vs[4] = {0, border_.y / th, 1 - border_.w / th, 1};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Skips cells with no area, such as the column of a zero border or the middle once shrunken
      // borders meet.
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      Quad(vh, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]},
           {us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]}, c);
    }
}

void RawImage::SetTexture(std::shared_ptr<render::Texture> texture) {
  if (texture == texture_) return;
  texture_ = std::move(texture);
  SetVerticesDirty();
}

void RawImage::SetUvRect(engine::Rect r) {
  if (r == uvRect_) return;
  uvRect_ = r;
  SetVerticesDirty();
}

// The uv rect is passed on unclamped; what shows beyond 0 to 1 depends on how the texture wraps.
void RawImage::OnPopulateMesh(VertexHelper& vh) {
  Quad(vh, drawRect(), uvRect_, color32());
}

}  // namespace ui
