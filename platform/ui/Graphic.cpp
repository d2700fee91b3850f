/*
 * Builds and caches a graphic's mesh. Setters raise the version; Rebuild compares it and the rect,
 * scale and clip with those of the last build, then runs populate, effects and mask cut in turn on
 * one VertexHelper. The material is made on first use and kept.
 */
#include "platform/ui/Graphic.h"

#include "platform/engine/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Mask.h"
#include "platform/ui/RectTransform.h"

namespace ui {

void Graphic::SetColor(engine::Color c) {
  if (c == color_) return;
  color_ = c;
  SetVerticesDirty();
}

engine::Rect Graphic::drawRect() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  return rt ? rt->rect() : engine::Rect();
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  const engine::Rect r = drawRect();
  const engine::Color32 c = color32();
  const UIVertex quad[4] = {{{r.xMin(), r.yMin(), 0}, c, {0, 0}},
                            {{r.xMin(), r.yMax(), 0}, c, {0, 1}},
                            {{r.xMax(), r.yMax(), 0}, c, {1, 1}},
                            {{r.xMax(), r.yMin(), 0}, c, {1, 0}}};
  vh.AddUIVertexQuad(quad);
}

bool Graphic::Rebuild(float canvasScale) {
  DrawState& d = *draw_.state;
  const engine::Rect r = drawRect();
  const std::optional<engine::Rect> clip = ClipRectFor(*this);
  if (d.mesh && d.built == version_ && d.rect == r && d.scale == canvasScale && d.clip == clip &&
      !NeedsRebuild())
    return false;
  // Stored before populating, so a SetVerticesDirty made while the mesh is being filled leaves the
  // graphic dirty for the next Rebuild.
  d.built = version_;
  d.rect = r;
  d.scale = canvasScale;
  d.clip = clip;
  d.vertices.Clear();
  OnPopulateMesh(d.vertices);
  for (BaseMeshEffect* effect : GetComponents<BaseMeshEffect>())
    if (effect->enabled()) effect->ModifyMesh(d.vertices);
  // Cut last, so vertices the effects add or move are kept within the mask too.
  if (clip) ClipVertices(d.vertices, *clip, d.clipped);
  if (!d.mesh) {
    d.mesh = std::make_shared<render::Mesh>(Object().name());
    d.mesh->MarkDynamic();
  }
  d.vertices.FillMesh(*d.mesh);
  return true;
}

std::shared_ptr<render::Material> Graphic::material(render::Renderer& renderer) {
  DrawState& d = *draw_.state;
  if (!d.material)
    d.material = std::make_shared<render::Material>(
        renderer.shaders().Find(render::Renderer::kDefaultShader));
  // Set on each call, so a changed texture reaches the kept material.
  d.material->SetMainTexture(mainTexture());
  return d.material;
}

}  // namespace ui
