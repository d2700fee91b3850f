/*
 * Deforms a mesh by its bones on the CPU and submits the result for drawing; it also stores named
 * per-draw values in small name/value lists. Each late frame bakes sharedMesh into the cached
 * pose_ and hands that to the renderer with the private copy of the material. The baked pose is in
 * this object's local space, so the draw applies the object's transform on top. The shared mesh
 * and material are only read here.
 */
#include "platform/render/SkinnedMeshRenderer.h"

#include <algorithm>

#include "platform/engine/Console.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace render {

namespace {

// Replaces the value in place when the name exists, so a name occurs at most once per list and the
// first match in Look is the only one.
template <class T>
void Put(std::vector<std::pair<std::string, T>>& props, const std::string& name, T value) {
  for (auto& [n, v] : props)
    if (n == name) {
      v = std::move(value);
      return;
    }
  props.emplace_back(name, std::move(value));
}

// The result points into the vector itself: a later Put that adds a name, or a Clear, can leave it
// dangling.
template <class T>
const T* Look(const std::vector<std::pair<std::string, T>>& props, const std::string& name) {
  for (const auto& [n, v] : props)
    if (n == name) return &v;
  return nullptr;
}

}  // namespace

// Colours share vectors_ with SetVector, so setting either under the same name overwrites the
// other.
void MaterialPropertyBlock::SetColor(const std::string& name, engine::Color c) {
  Put(vectors_, name, engine::Vector4{c.r, c.g, c.b, c.a});
}
void MaterialPropertyBlock::SetVector(const std::string& name, engine::Vector4 value) {
  Put(vectors_, name, value);
}
void MaterialPropertyBlock::SetFloat(const std::string& name, float value) {
  Put(floats_, name, value);
}
void MaterialPropertyBlock::SetTexture(const std::string& name, std::shared_ptr<Texture> t) {
  Put(textures_, name, std::move(t));
}
void MaterialPropertyBlock::Clear() {
  vectors_.clear();
  floats_.clear();
  textures_.clear();
}
const engine::Vector4* MaterialPropertyBlock::FindVector(const std::string& name) const {
  return Look(vectors_, name);
}
const float* MaterialPropertyBlock::FindFloat(const std::string& name) const {
  return Look(floats_, name);
}
// Null means the name was never set; a non-null result may still point at an empty shared_ptr, if
// that is what was stored.
const std::shared_ptr<Texture>* MaterialPropertyBlock::FindTexture(const std::string& name) const {
  return Look(textures_, name);
}
engine::Color MaterialPropertyBlock::GetColor(const std::string& name) const {
  const engine::Vector4* v = FindVector(name);
  return v ? engine::Color{v->x, v->y, v->z, v->w} : engine::Color::white();
}

// Leaves instance_ and pose_ empty on purpose: the copy makes its own on first use, so two
// renderers never write into one pose mesh or share one material instance.
SkinnedMeshRenderer::SkinnedMeshRenderer(const SkinnedMeshRenderer& o)
    : Component(o),
      sharedMesh(o.sharedMesh),
      sharedMaterial(o.sharedMaterial),
      bones(o.bones),
      bindposes(o.bindposes),
      boneWeights(o.boneWeights) {}

const std::shared_ptr<Material>& SkinnedMeshRenderer::material() {
  // Once made, the instance stays, even if sharedMaterial is later reassigned or cleared.
  if (!instance_ && sharedMaterial) {
    instance_ = std::make_shared<Material>(*sharedMaterial);
    instance_->SetName(sharedMaterial->name() + " (Instance)");
  }
  return instance_;
}

bool SkinnedMeshRenderer::BakeMesh(Mesh& out) const {
  if (!sharedMesh) {
    engine::Console::Error("SkinnedMeshRenderer '" + name() + "': no mesh to bake");
    return false;
  }
  const Mesh& src = *sharedMesh;
  const size_t n = src.vertices().size();
  // Without weights the mesh is rigid: positions and normals pass through unchanged and bones have
  // no effect.
  const bool skinned = !boneWeights.empty();
  if (skinned && boneWeights.size() != n) {
    engine::Console::Error("SkinnedMeshRenderer '" + name() +
                           "': " + std::to_string(boneWeights.size()) + " bone weights for " +
                           std::to_string(n) + " vertices");
    return false;
  }
  // One skin matrix per bone: mesh space -> bone at bind -> world now -> this renderer's space.
  const engine::Matrix4x4 toLocal = GetTransform().worldToLocalMatrix();
  std::vector<engine::Matrix4x4> skin(bones.size());
  for (size_t b = 0; b < bones.size(); ++b) {
    if (b >= bindposes.size() || !bones[b]) {
      // Identity leaves vertices weighted to this slot at their mesh-space position.
      skin[b] = engine::Matrix4x4::identity();
      continue;
    }
    // The product applies right to left. With pure x translations, a bind pose of -2, a bone at 5
    // and this object at 1 take a vertex from 3 to 1, then 6, then 5; drawing adds the 1 back and
    // it lands at 6.
    skin[b] = toLocal * bones[b]->localToWorldMatrix() * bindposes[b];
  }
  // Checked before anything is written, so a failure leaves `out` alone and the blend loop can
  // index skin unchecked. Slots with zero weight may hold any index, as the blend skips them too.
  for (const BoneWeight& w : boneWeights)
    for (int k = 0; k < 4; ++k)
      if (w.weight[k] != 0 &&
          (w.boneIndex[k] < 0 || static_cast<size_t>(w.boneIndex[k]) >= skin.size() ||
           static_cast<size_t>(w.boneIndex[k]) >= bindposes.size())) {
        engine::Console::Error("SkinnedMeshRenderer '" + name() + "': bone index " +
                               std::to_string(w.boneIndex[k]) + " has no bone or bind pose");
        return false;
      }

  std::vector<engine::Vector3> positions(src.vertices());
  std::vector<engine::Vector3> normals(src.normals());
  if (skinned) {
    for (size_t i = 0; i < n; ++i) {
      const BoneWeight& w = boneWeights[i];
      engine::Vector3 p{}, nrm{};
      for (int k = 0; k < 4; ++k) {
        if (w.weight[k] == 0) continue;
        const engine::Matrix4x4& m = skin[static_cast<size_t>(w.boneIndex[k])];
        // Weights are used as given, not rescaled: 0.75 of x = 4 plus 0.25 of x = 8 gives 5, and a
        // sum below 1 pulls the vertex towards the origin.
        p = p + m.MultiplyPoint3x4(src.vertices()[i]) * w.weight[k];
        if (i < normals.size()) nrm = nrm + m.MultiplyVector(src.normals()[i]) * w.weight[k];
      }
      positions[i] = p;
      // A blend of differently rotated normals comes out shorter than unit length.
      if (i < normals.size()) normals[i] = nrm.normalized();
    }
  }
  // The remaining channels are still read from src after this, so `out` must not be sharedMesh
  // itself.
  out.Clear();
  out.SetVertices(positions);
  if (!normals.empty()) out.SetNormals(normals);
  if (!src.tangents().empty()) out.SetTangents(src.tangents());
  if (!src.colors().empty()) out.SetColors(src.colors());
  for (int c = 0; c < kUVChannelCount; ++c)
    if (!src.uvs(c).empty()) out.SetUVs(c, src.uvs(c));
  out.SetIndices(src.indices());
  return true;
}

bool SkinnedMeshRenderer::GetWorldBounds(engine::Vector3& min, engine::Vector3& max) const {
  if (!sharedMesh || sharedMesh->vertices().empty()) return false;
  engine::Vector3 lo = sharedMesh->vertices().front(), hi = lo;
  for (const engine::Vector3& v : sharedMesh->vertices()) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  const engine::Matrix4x4 m = GetTransform().localToWorldMatrix();
  // Bits 0, 1 and 2 of corner pick the high side of x, y and z: corner 5 is (hi.x, lo.y, hi.z).
  // All eight are needed because a rotation can make any of them the extreme one.
  for (int corner = 0; corner < 8; ++corner) {
    const engine::Vector3 p = m.MultiplyPoint3x4(
        {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z});
    // Seeds the box from the first corner, so whatever the caller passed in has no influence.
    if (corner == 0) min = max = p;
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  return true;
}

void SkinnedMeshRenderer::OnLateFrame() {
  Renderer* renderer = Renderer::CurrentIfCreated();
  if (!renderer || !sharedMesh || !material()) return;
  // The pose mesh is made once and refilled on later frames.
  if (!pose_) {
    pose_ = std::make_shared<Mesh>(sharedMesh->name() + " (pose)");
    pose_->MarkDynamic();
  }
  if (!BakeMesh(*pose_)) return;
  renderer->DrawMesh(pose_, GetTransform().localToWorldMatrix(), material(), nullptr,
                     Object().layer());
}

}  // namespace render
