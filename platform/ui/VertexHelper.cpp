/*
 * Builds and edits the vertex and index buffers of a UI mesh and copies them into a render mesh.
 * Vertices must be added before the triangles that name them, because AddTriangle checks indices
 * against the current count. GetUIVertexStream and AddUIVertexTriangleStream convert to and from a
 * flat triangle list.
 */
#include "platform/ui/VertexHelper.h"

#include "platform/render/Mesh.h"
#include "platform/ui/Graphic.h"

namespace ui {

void VertexHelper::Clear() {
  vertices_.clear();
  indices_.clear();
}

bool VertexHelper::PopulateUIVertex(UIVertex& out, int i) const {
  if (i < 0 || i >= currentVertCount()) return false;
  out = vertices_[static_cast<size_t>(i)];
  return true;
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
  if (i < 0 || i >= currentVertCount()) return;
  vertices_[static_cast<size_t>(i)] = v;
}

void VertexHelper::AddTriangle(int a, int b, int c) {
  const int n = currentVertCount();
  if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) return;
  indices_.push_back(static_cast<uint32_t>(a));
  indices_.push_back(static_cast<uint32_t>(b));
  indices_.push_back(static_cast<uint32_t>(c));
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  // With 8 vertices present, the quad takes 8 to 11 and its triangles are 8, 9, 10 and 10, 11, 8.
  const int start = currentVertCount();
  for (const UIVertex& v : quad) vertices_.push_back(v);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& out) const {
  out.clear();
  for (uint32_t i : indices_) out.push_back(vertices_[i]);
}

// Shared vertices are not joined again: a quad flattened to six vertices comes back with six, not
// four.
void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  for (size_t i = 0; i + 3 <= stream.size(); i += 3) {
    const int start = currentVertCount();
    for (size_t k = 0; k < 3; ++k) vertices_.push_back(stream[i + k]);
    AddTriangle(start, start + 1, start + 2);
  }
}

void VertexHelper::FillMesh(render::Mesh& mesh) {
  positions_.clear();
  colors_.clear();
  uvs_.clear();
  for (const UIVertex& v : vertices_) {
    positions_.push_back(v.position);
    colors_.push_back(v.color);
    uvs_.push_back(v.uv0);
  }
  mesh.Clear();
  mesh.SetVertices(positions_);
  mesh.SetColors(colors_);
  mesh.SetUVs(0, uvs_);
  mesh.SetIndices(indices_);
}

void BaseMeshEffect::MarkGraphicDirty() {
  if (Graphic* g = GetComponent<Graphic>()) g->SetVerticesDirty();
}

}  // namespace ui
