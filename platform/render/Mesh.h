#pragma once
// A CPU-side mesh of triangles. Every vertex channel is a whole array; positions set the vertex
// count, and any other channel is either empty (the shader sees its default: white colour, zero
// uvs) or exactly vertex-count long. Indices are 32-bit, so a mesh may exceed 65,535 vertices,
// or the first part of a shared 16-bit list (ShareIndices).
//
// GL buffers are created or updated lazily when the mesh is drawn: only changed channels are
// uploaded (only their first SetUploadVertexCount vertices, when set), and a buffer whose byte
// size is unchanged is updated in place, not reallocated.
// A mesh whose channel lengths disagree or whose indices point past the last vertex is not
// drawn (one error line per change), since the GPU would read past its buffers.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace render {

class GlDevice;

// Attribute locations in every shader (see the shader prelude in Shader.h).
enum class VertexChannel : int {
  Position = 0,  // vec3
  Normal = 1,    // vec3
  Tangent = 2,   // vec4
  Color = 3,     // RGBA8, normalised to vec4
  UV0 = 4,       // vec2 each
  UV1 = 5,
  UV2 = 6,
  UV3 = 7,
};
inline constexpr int kVertexChannelCount = 8;
inline constexpr int kUVChannelCount = 4;

class Mesh {
 public:
  explicit Mesh(std::string name = {}) : name_(std::move(name)) {}
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // A hint that the contents change often (buffers use dynamic usage). Meshes start static.
  void MarkDynamic() { dynamic_ = true; }
  bool dynamic() const { return dynamic_; }

  // Empties every channel and the indices (capacity is kept).
  void Clear();

  int vertexCount() const { return static_cast<int>(vertices().size()); }
  int indexCount() const {
    return static_cast<int>(sharedIndices_ ? sharedIndexCount_ : indices_.size());
  }
  // The i-th index, of either list (0 <= i < indexCount()).
  uint32_t index(int i) const {
    return sharedIndices_ ? (*sharedIndices_)[static_cast<size_t>(i)]
                          : indices_[static_cast<size_t>(i)];
  }
  bool shortIndices() const { return sharedIndices_ != nullptr; }

  void SetVertices(std::span<const engine::Vector3> positions);
  void SetNormals(std::span<const engine::Vector3> normals);
  void SetTangents(std::span<const engine::Vector4> tangents);
  void SetColors(std::span<const engine::Color32> colors);
  void SetUVs(int channel, std::span<const engine::Vector2> uvs);  // channel 0..3
  // Triangle list. A negative index can never be drawn and makes the mesh undrawable.
  void SetTriangles(std::span<const int32_t> indices);
  void SetIndices(std::span<const uint32_t> indices);
  // Takes `indices` as the triangle list and hands the previous one back in it (empty while
  // sharing), so an owner that rebuilds a long list alternates two vectors and copies nothing.
  // Every index is below `bound`, which the owner knows from how it built the list; the mesh
  // takes bound - 1 as the largest index instead of reading the list for it.
  void SwapIndices(std::vector<uint32_t>& indices, uint32_t bound);
  // Draws only the first `count` indices (clamped to the index count; negative: all, the
  // default), so an owner that keeps its arrays at their largest draws only its live part. Kept
  // across Clear and new indices; uploads nothing.
  void SetDrawIndexCount(int count) { drawIndexCount_ = count; }
  int drawIndexCount() const {
    return drawIndexCount_ < 0 || drawIndexCount_ > indexCount() ? indexCount() : drawIndexCount_;
  }

  // A channel that reads the caller's array instead of a copy: the mesh keeps a reference and
  // uploads from it at each draw after the call, so an owner that refills one array every frame
  // (the HUD batches) hands it over without copying. Call again after refilling it; the
  // matching Set call (or Clear) ends the sharing.
  void ShareVertices(std::shared_ptr<const std::vector<engine::Vector3>> positions);
  void ShareColors(std::shared_ptr<const std::vector<engine::Color32>> colors);
  void ShareUVs(int channel, std::shared_ptr<const std::vector<engine::Vector2>> uvs);
  // The first `count` indices of a 16-bit triangle list shared by many meshes (built once by
  // its owner, never changed while shared): no copy and half the bytes of 32-bit indices.
  // SetTriangles, SetIndices or Clear end the sharing.
  void ShareIndices(std::shared_ptr<const std::vector<uint16_t>> indices, size_t count);
  // After a change, only the first `count` vertices of each changed channel go to the GPU
  // (negative: all, the default); the GL buffers keep the whole arrays' size, so an owner that
  // keeps its arrays at their largest uploads only its live part. It must draw only indices
  // below `count`. Kept across Clear.
  void SetUploadVertexCount(int count) { uploadVertexCount_ = count; }
  int uploadVertexCount() const { return uploadVertexCount_; }

  const std::vector<engine::Vector3>& vertices() const {
    return sharedPositions_ ? *sharedPositions_ : positions_;
  }
  const std::vector<engine::Vector3>& normals() const { return normals_; }
  const std::vector<engine::Vector4>& tangents() const { return tangents_; }
  const std::vector<engine::Color32>& colors() const {
    return sharedColors_ ? *sharedColors_ : colors_;
  }
  const std::vector<engine::Vector2>& uvs(int channel) const;
  const std::vector<uint32_t>& indices() const { return indices_; }  // empty while sharing

  // Bumped by every change.
  uint64_t version() const { return version_; }

  // Uploads what changed to `device` (current). False when the mesh cannot be drawn.
  bool Prepare(const std::shared_ptr<GlDevice>& device);
  uint32_t vertexArray() const { return gpu_.vao; }
  // GL buffer (re)allocations so far; an in-place update of an unchanged size adds none.
  int bufferAllocations() const { return gpu_.allocations; }

 private:
  void Touch(int dirtyBit);
  std::span<const uint8_t> ChannelBytes(int channel) const;
  size_t ChannelLength(int channel) const;
  bool Validate();
  void ReleaseGpu();

  std::string name_;
  bool dynamic_ = false;
  std::vector<engine::Vector3> positions_;
  std::vector<engine::Vector3> normals_;
  std::vector<engine::Vector4> tangents_;
  std::vector<engine::Color32> colors_;
  std::array<std::vector<engine::Vector2>, kUVChannelCount> uvs_;
  std::shared_ptr<const std::vector<engine::Vector3>> sharedPositions_;
  std::shared_ptr<const std::vector<engine::Color32>> sharedColors_;
  std::array<std::shared_ptr<const std::vector<engine::Vector2>>, kUVChannelCount> sharedUVs_;
  std::vector<uint32_t> indices_;
  std::shared_ptr<const std::vector<uint16_t>> sharedIndices_;
  size_t sharedIndexCount_ = 0;
  uint32_t maxIndex_ = 0;
  int drawIndexCount_ = -1;
  int uploadVertexCount_ = -1;
  uint64_t version_ = 0;
  uint64_t reportedVersion_ = ~uint64_t{0};  // last version whose fault was logged

  static constexpr int kIndexBit = kVertexChannelCount;
  uint32_t dirty_ = 0;  // one bit per channel, then the index bit

  struct Gpu {
    std::weak_ptr<GlDevice> device;
    uint32_t vao = 0;
    std::array<uint32_t, kVertexChannelCount + 1> buffers{};  // channels, then indices
    std::array<size_t, kVertexChannelCount + 1> bytes{};
    uint32_t presentMask = 0;  // channels enabled in the vertex array
    int allocations = 0;
  } gpu_;
};

}  // namespace render
