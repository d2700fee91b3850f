/*
 * Recording only appends to commands_ in call order and makes no GL call; a draw keeps Command's
 * default kind, and each entry shares ownership of its mesh and material until removed.
 */
#include "platform/render/CommandBuffer.h"

namespace render {

void CommandBuffer::DrawMesh(std::shared_ptr<Mesh> mesh, const engine::Matrix4x4& matrix,
                             std::shared_ptr<Material> material) {
  Command c;
  c.mesh = std::move(mesh);
  c.material = std::move(material);
  c.matrix = matrix;
  commands_.push_back(std::move(c));
}

void CommandBuffer::ClearRenderTarget(bool depth, bool color, engine::Color background) {
  Command c;
  c.kind = Command::Kind::ClearTarget;
  c.clearDepth = depth;
  c.clearColor = color;
  c.color = background;
  commands_.push_back(std::move(c));
}

}  // namespace render
