#pragma once
// A recorded list of draws, run by a camera at one of its events or by the screen overlay.
// It holds references to the meshes and materials, not copies: a mesh refilled in place, a
// material property changed or a texture swapped after recording is what the next run draws.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace render {

class Mesh;
class Material;

class CommandBuffer {
 public:
  struct Command {
    enum class Kind { DrawMesh, ClearTarget } kind = Kind::DrawMesh;
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    engine::Matrix4x4 matrix = engine::Matrix4x4::identity();
    bool clearColor = false, clearDepth = false;
    engine::Color color;
  };

  explicit CommandBuffer(std::string name = {}) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  void DrawMesh(std::shared_ptr<Mesh> mesh, const engine::Matrix4x4& matrix,
                std::shared_ptr<Material> material);
  // Clears the viewport being drawn into.
  void ClearRenderTarget(bool depth, bool color, engine::Color background);
  void Clear() { commands_.clear(); }

  int size() const { return static_cast<int>(commands_.size()); }
  bool empty() const { return commands_.empty(); }
  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::string name_;
  std::vector<Command> commands_;
};

}  // namespace render
