#pragma once
// The vertex stream a graphic fills once per rebuild and its mesh effects then edit in place:
// vertices (position in the graphic's local space, colour, uv0) and a triangle list over them.
// Filled into a render::Mesh at the end of the rebuild; the buffers keep their capacity, so a
// steady rebuild does not allocate.

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace render {
class Mesh;
}

namespace ui {

struct UIVertex {
  engine::Vector3 position;
  engine::Color32 color{255, 255, 255, 255};
  engine::Vector2 uv0;
  // Carried for effects; the UI shaders draw position, colour and uv0.
  engine::Vector2 uv1, uv2, uv3;
  engine::Vector3 normal{0, 0, -1};
  engine::Vector4 tangent{1, 0, 0, -1};
};

class VertexHelper {
 public:
  void Clear();
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }

  // Vertex i; out-of-range reads leave `out` as it is and return false, writes are ignored.
  bool PopulateUIVertex(UIVertex& out, int i) const;
  void SetUIVertex(const UIVertex& v, int i);

  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  void AddVert(engine::Vector3 position, engine::Color32 color, engine::Vector2 uv0) {
    vertices_.push_back({position, color, uv0});
  }
  // Indices of existing vertices; a triangle naming a missing vertex is dropped.
  void AddTriangle(int a, int b, int c);
  // Four vertices in order bottom-left, top-left, top-right, bottom-right (any winding of a
  // convex quad works: no culling in UI shaders), as two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);

  // The triangles as a flat list, three vertices each (a quad gives six), into `out` (cleared
  // first, capacity kept).
  void GetUIVertexStream(std::vector<UIVertex>& out) const;
  // Appends a flat triangle list (its size a multiple of three; a rest is dropped).
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);

  const std::vector<UIVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }

  // Replaces the mesh's channels with this stream.
  void FillMesh(render::Mesh& mesh);

 private:
  std::vector<UIVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<engine::Vector3> positions_;  // staging for FillMesh
  std::vector<engine::Color32> colors_;
  std::vector<engine::Vector2> uvs_;
};

// A component that edits the vertices of the Graphic on its object after they are built
// (shadows, outlines, gradients). Effects run in the object's component order.
class BaseMeshEffect : public engine::Component {
 public:
  virtual void ModifyMesh(VertexHelper& vh) = 0;

 protected:
  BaseMeshEffect() = default;
  BaseMeshEffect(const BaseMeshEffect&) = default;
  void OnEnable() override { MarkGraphicDirty(); }
  void OnDisable() override { MarkGraphicDirty(); }
  // Call after a change of the effect's settings.
  void MarkGraphicDirty();
};

}  // namespace ui
