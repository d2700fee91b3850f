#pragma once
// Skinned meshes and what scene effects draw with:
//   MaterialPropertyBlock  per-draw values that override a material's (colours, vectors,
//                          floats, textures) without changing the material;
//   LightmapData           one entry of the scene's baked lightmaps (kept by the renderer);
//   SkinnedMeshRenderer    a mesh deformed by bone transforms: up to four weighted bones per
//                          vertex, each with its bind pose (mesh space -> bone space at bind).
//
// The skinned renderer draws its current pose every frame (late, once a renderer exists) on the
// layer of its object. BakeMesh writes the pose, in the renderer's own local space, into a mesh
// the caller owns. material() is the renderer's own instance of sharedMaterial, made on first
// use and the same object afterwards (what the character is drawn with).

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace engine {
class Transform;
}

namespace render {

class Material;
class Mesh;
class Texture;

class MaterialPropertyBlock {
 public:
  void SetColor(const std::string& name, engine::Color value);
  void SetVector(const std::string& name, engine::Vector4 value);
  void SetFloat(const std::string& name, float value);
  void SetTexture(const std::string& name, std::shared_ptr<Texture> texture);
  void Clear();
  bool empty() const { return vectors_.empty() && floats_.empty() && textures_.empty(); }

  const engine::Vector4* FindVector(const std::string& name) const;
  const float* FindFloat(const std::string& name) const;
  const std::shared_ptr<Texture>* FindTexture(const std::string& name) const;
  engine::Color GetColor(const std::string& name) const;  // opaque white when unset

 private:
  std::vector<std::pair<std::string, engine::Vector4>> vectors_;
  std::vector<std::pair<std::string, float>> floats_;
  std::vector<std::pair<std::string, std::shared_ptr<Texture>>> textures_;
};

struct LightmapData {
  std::shared_ptr<Texture> lightmapColor;
  std::shared_ptr<Texture> lightmapDir;
  std::shared_ptr<Texture> shadowMask;
};

struct BoneWeight {
  std::array<int, 4> boneIndex{};
  std::array<float, 4> weight{};
};

class SkinnedMeshRenderer : public engine::Component {
 public:
  SkinnedMeshRenderer() = default;
  SkinnedMeshRenderer(const SkinnedMeshRenderer& o);

  std::shared_ptr<Mesh> sharedMesh;
  std::shared_ptr<Material> sharedMaterial;
  std::vector<engine::Ref<engine::Transform>> bones;
  std::vector<engine::Matrix4x4> bindposes;  // one per bone
  std::vector<BoneWeight> boneWeights;       // one per vertex of sharedMesh, or none (rigid)

  // The renderer's own material (a copy of sharedMaterial made on first use); nullptr without
  // a shared material.
  const std::shared_ptr<Material>& material();

  // Fills `out` with the current pose (positions and normals skinned, other channels copied).
  // False with an error line when the skin does not match the mesh (weights per vertex, a bone
  // index without a bone or bind pose); `out` is then left as it was.
  bool BakeMesh(Mesh& out) const;

  // The world-space box around the shared mesh as placed by the object's transform (the bind
  // pose: bones do not move it); false without a mesh or vertices.
  bool GetWorldBounds(engine::Vector3& min, engine::Vector3& max) const;

 protected:
  void OnLateFrame() override;

 private:
  std::shared_ptr<Material> instance_;
  std::shared_ptr<Mesh> pose_;  // this frame's pose, drawn for the character
};

}  // namespace render
