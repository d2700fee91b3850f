/*
 * Clips graphics to the RectMask2D rects above them and answers whether a screen point passes
 * those same masks. ClipRectFor folds the masks into one rect in the graphic's local space, and
 * ClipVertices cuts a mesh to such a rect, one triangle and one side at a time. Both ClipRectFor
 * and InsideMasks find masks through ForEachMaskAbove, so drawing and pointer hits agree on which
 * masks count.
 */
#include "platform/ui/Mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Raycast.h"
#include "platform/ui/RectTransform.h"

namespace ui {

namespace {

// Starts at the parent, so a mask does not clip a graphic on its own object.
template <class F>
void ForEachMaskAbove(const engine::SceneObject& object, F&& fn) {
  for (const engine::SceneObject* o = object.Parent(); o; o = o->Parent()) {
    const RectMask2D* mask = o->GetComponent<RectMask2D>();
    if (!mask || !mask->isActiveAndEnabled()) continue;
    if (const RectTransform* rt = o->GetComponent<RectTransform>()) fn(*rt);
  }
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
engine::Vector2 Lerp(engine::Vector2 a, engine::Vector2 b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
}
engine::Vector3 Lerp(engine::Vector3 a, engine::Vector3 b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}
// Rounds to nearest; t must lie within 0..1 for the result to fit a byte.
uint8_t LerpByte(uint8_t a, uint8_t b, float t) {
  return static_cast<uint8_t>(std::lround(Lerp(a, b, t)));
}

UIVertex Lerp(const UIVertex& a, const UIVertex& b, float t) {
  UIVertex v;
  v.position = Lerp(a.position, b.position, t);
  v.color = {LerpByte(a.color.r, b.color.r, t), LerpByte(a.color.g, b.color.g, t),
             LerpByte(a.color.b, b.color.b, t), LerpByte(a.color.a, b.color.a, t)};
  v.uv0 = Lerp(a.uv0, b.uv0, t);
  v.uv1 = Lerp(a.uv1, b.uv1, t);
  v.uv2 = Lerp(a.uv2, b.uv2, t);
  v.uv3 = Lerp(a.uv3, b.uv3, t);
  v.normal = Lerp(a.normal, b.normal, t);
  v.tangent = {Lerp(a.tangent.x, b.tangent.x, t), Lerp(a.tangent.y, b.tangent.y, t),
               Lerp(a.tangent.z, b.tangent.z, t), Lerp(a.tangent.w, b.tangent.w, t)};
  return v;
}

// A convex polygon of at most 3 + 4 vertices (a triangle cut by four lines).
struct Polygon {
  std::array<UIVertex, 8> v;
  int n = 0;
};

// Keeps the part where side(p) >= 0 (side linear along edges).
template <class Side>
Polygon Cut(const Polygon& in, Side side) {
  Polygon out;
  for (int i = 0; i < in.n; ++i) {
    const UIVertex& a = in.v[static_cast<size_t>(i)];
    const UIVertex& b = in.v[static_cast<size_t>((i + 1) % in.n)];
    const float sa = side(a.position), sb = side(b.position);
    if (sa >= 0 && out.n < 8) out.v[static_cast<size_t>(out.n++)] = a;
    // The edge crosses the line, so the crossing point is added. The signs differ, so sa - sb
    // cannot be zero: distances 3 and -1 give t = 0.75.
    if ((sa >= 0) != (sb >= 0) && out.n < 8)
      out.v[static_cast<size_t>(out.n++)] = Lerp(a, b, sa / (sa - sb));
  }
  return out;
}

}  // namespace

// Clipped vertices have lost what lay outside, so switching a mask either way needs the meshes
// built again.
void RectMask2D::MarkChildrenDirty() {
  for (engine::SceneObject* o : Object().Descendants(true))
    o->ForEachComponent<Graphic>([](Graphic& g) { g.SetVerticesDirty(); });
}

std::optional<engine::Rect> ClipRectFor(const Graphic& graphic) {
  std::optional<engine::Rect> clip;
  const engine::Transform& t = graphic.GetTransform();
  ForEachMaskAbove(graphic.Object(), [&](const RectTransform& mask) {
    // Takes the bounds of the mask's four corners in the graphic's space, starting from an
    // inverted range that the first corner replaces.
    float xMin = INFINITY, yMin = INFINITY, xMax = -INFINITY, yMax = -INFINITY;
    for (const engine::Vector3& w : mask.GetWorldCorners()) {
      const engine::Vector3 p = t.InverseTransformPoint(w);
      xMin = std::min(xMin, p.x);
      xMax = std::max(xMax, p.x);
      yMin = std::min(yMin, p.y);
      yMax = std::max(yMax, p.y);
    }
    if (clip) {
      xMin = std::max(xMin, clip->xMin());
      yMin = std::max(yMin, clip->yMin());
      xMax = std::min(xMax, clip->xMax());
      yMax = std::min(yMax, clip->yMax());
    }
    // Masks that do not overlap leave an empty rect rather than no value, which would mean
    // unclipped. Ranges 0..100 and 150..200 give width 0 at 150.
    clip = engine::Rect(xMin, yMin, std::max(0.0f, xMax - xMin), std::max(0.0f, yMax - yMin));
  });
  return clip;
}

// The scratch helper must be a different object from vh, as it is cleared while vh is still to be
// read. Output triangles share no vertices with one another's source triangles, so the vertex
// count can grow.
void ClipVertices(VertexHelper& vh, engine::Rect clip, VertexHelper& scratch) {
  scratch.Clear();
  const std::vector<UIVertex>& verts = vh.vertices();
  const std::vector<uint32_t>& idx = vh.indices();
  for (size_t i = 0; i + 3 <= idx.size(); i += 3) {
    Polygon p;
    p.n = 3;
    for (size_t k = 0; k < 3; ++k) p.v[k] = verts[idx[i + k]];
    p = Cut(p, [&](engine::Vector3 q) { return q.x - clip.xMin(); });
    p = Cut(p, [&](engine::Vector3 q) { return clip.xMax() - q.x; });
    p = Cut(p, [&](engine::Vector3 q) { return q.y - clip.yMin(); });
    p = Cut(p, [&](engine::Vector3 q) { return clip.yMax() - q.y; });
    if (p.n < 3) continue;
    const int start = scratch.currentVertCount();
    for (int k = 0; k < p.n; ++k) scratch.AddVert(p.v[static_cast<size_t>(k)]);
    // Fans the convex polygon from its first vertex, keeping the winding: five vertices make
    // triangles 0 1 2, 0 2 3 and 0 3 4.
    for (int k = 1; k + 1 < p.n; ++k) scratch.AddTriangle(start, start + k, start + k + 1);
  }
  std::swap(vh, scratch);
}

bool InsideMasks(const Graphic& graphic, engine::Vector2 screen, const render::Camera* camera) {
  bool inside = true;
  ForEachMaskAbove(graphic.Object(), [&](const RectTransform& mask) {
    // The walk cannot stop early, so the flag skips further tests after a miss. With no masks the
    // point counts as inside.
    if (inside && !RectangleContainsScreenPoint(mask, screen, camera)) inside = false;
  });
  return inside;
}

}  // namespace ui
