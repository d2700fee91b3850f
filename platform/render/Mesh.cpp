/*
 * Holds a mesh's arrays on the CPU and mirrors them into one vertex array object, with a buffer
 * per channel and one for indices. Setters copy, share or swap an array, mark its bit in dirty_
 * and raise version_. Prepare then validates the mesh, uploads the marked arrays and leaves the
 * vertex array bound; it needs the device's context to be current. The index setters keep
 * maxIndex_ up to date, so validation does not reread the index list.
 */
#include "platform/render/Mesh.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cassert>

#include "platform/engine/Console.h"
#include "platform/render/GlDevice.h"

namespace render {

namespace {

template <class T>
void Assign(std::vector<T>& dst, std::span<const T> src) {
  dst.assign(src.begin(), src.end());
}

struct ChannelFormat {
  GLint components;
  GLenum type;
  GLboolean normalized;
};

// Indexed by VertexChannel, so the order must follow that enum. Colour bytes are normalised: 255
// reaches the shader as 1.0.
constexpr ChannelFormat kFormats[kVertexChannelCount] = {
    {3, GL_FLOAT, GL_FALSE},        {3, GL_FLOAT, GL_FALSE}, {4, GL_FLOAT, GL_FALSE},
    {4, GL_UNSIGNED_BYTE, GL_TRUE}, {2, GL_FLOAT, GL_FALSE}, {2, GL_FLOAT, GL_FALSE},
    {2, GL_FLOAT, GL_FALSE},        {2, GL_FLOAT, GL_FALSE},
};

}  // namespace

Mesh::~Mesh() {
  ReleaseGpu();
}

void Mesh::ReleaseGpu() {
  if (auto dev = gpu_.device.lock()) {
    dev->DeleteVertexArray(gpu_.vao);
    dev->DeleteBuffers(gpu_.buffers.data(), static_cast<int>(gpu_.buffers.size()));
  }
  // The allocation count is carried over the reset, so bufferAllocations keeps counting when the
  // mesh moves to another device.
  const int allocations = gpu_.allocations;
  gpu_ = Gpu{};
  gpu_.allocations = allocations;
}

void Mesh::Touch(int dirtyBit) {
  dirty_ |= 1u << dirtyBit;
  ++version_;
}

void Mesh::Clear() {
  sharedPositions_.reset();
  sharedColors_.reset();
  for (auto& uv : sharedUVs_) uv.reset();
  positions_.clear();
  normals_.clear();
  tangents_.clear();
  colors_.clear();
  for (auto& uv : uvs_) uv.clear();
  indices_.clear();
  sharedIndices_.reset();
  sharedIndexCount_ = 0;
  maxIndex_ = 0;
  // Sets the bits of all eight channels and the index bit: (1 << 9) - 1 = 511, bits 0 to 8.
  dirty_ = (1u << (kIndexBit + 1)) - 1;
  ++version_;
}

void Mesh::SetVertices(std::span<const engine::Vector3> p) {
  // vertices() prefers the shared array, so a reference left here would hide the new copy.
  sharedPositions_.reset();
  Assign(positions_, p);
  Touch(static_cast<int>(VertexChannel::Position));
}
void Mesh::SetNormals(std::span<const engine::Vector3> n) {
  Assign(normals_, n);
  Touch(static_cast<int>(VertexChannel::Normal));
}
void Mesh::SetTangents(std::span<const engine::Vector4> t) {
  Assign(tangents_, t);
  Touch(static_cast<int>(VertexChannel::Tangent));
}
void Mesh::SetColors(std::span<const engine::Color32> c) {
  sharedColors_.reset();
  Assign(colors_, c);
  Touch(static_cast<int>(VertexChannel::Color));
}
void Mesh::SetUVs(int channel, std::span<const engine::Vector2> uv) {
  // Without this check channel 4 would also mark bit 4 + 4 = 8, which is the index bit.
  if (channel < 0 || channel >= kUVChannelCount) {
    engine::Console::Error("Mesh '" + name_ + "': no uv channel " + std::to_string(channel));
    return;
  }
  sharedUVs_[channel].reset();
  Assign(uvs_[channel], uv);
  Touch(static_cast<int>(VertexChannel::UV0) + channel);
}

void Mesh::ShareVertices(std::shared_ptr<const std::vector<engine::Vector3>> p) {
  positions_.clear();
  // Dropping the copy means that sharing a null pointer leaves the channel empty instead of
  // bringing old data back.
  sharedPositions_ = std::move(p);
  Touch(static_cast<int>(VertexChannel::Position));
}
void Mesh::ShareColors(std::shared_ptr<const std::vector<engine::Color32>> c) {
  colors_.clear();
  sharedColors_ = std::move(c);
  Touch(static_cast<int>(VertexChannel::Color));
}
void Mesh::ShareUVs(int channel, std::shared_ptr<const std::vector<engine::Vector2>> uv) {
  if (channel < 0 || channel >= kUVChannelCount) {
    engine::Console::Error("Mesh '" + name_ + "': no uv channel " + std::to_string(channel));
    return;
  }
  uvs_[static_cast<size_t>(channel)].clear();
  sharedUVs_[static_cast<size_t>(channel)] = std::move(uv);
  Touch(static_cast<int>(VertexChannel::UV0) + channel);
}
void Mesh::SetTriangles(std::span<const int32_t> idx) {
  sharedIndices_.reset();
  indices_.resize(idx.size());
  uint32_t maxIndex = 0;
  for (size_t i = 0; i < idx.size(); ++i) {
    // A negative index becomes a huge one, which Validate refuses.
    indices_[i] = static_cast<uint32_t>(idx[i]);
    maxIndex = std::max(maxIndex, indices_[i]);
  }
  maxIndex_ = maxIndex;
  Touch(kIndexBit);
}
void Mesh::ShareIndices(std::shared_ptr<const std::vector<uint16_t>> idx, size_t count) {
  indices_.clear();
  // The count is settled before idx is moved from below. Asking for 600 of 300 indices shares 300;
  // a null list or a count of 0 leaves the mesh with no indices.
  sharedIndexCount_ = idx ? std::min(count, idx->size()) : 0;
  sharedIndices_ = sharedIndexCount_ ? std::move(idx) : nullptr;
  const uint16_t* first = sharedIndices_ ? sharedIndices_->data() : nullptr;
  maxIndex_ = first ? *std::max_element(first, first + sharedIndexCount_) : 0;
  Touch(kIndexBit);
}
void Mesh::SwapIndices(std::vector<uint32_t>& idx, uint32_t bound) {
  // Checked only in builds with assertions on; elsewhere the caller's bound is taken at its word.
  assert(std::all_of(idx.begin(), idx.end(), [bound](uint32_t i) { return i < bound; }));
  sharedIndices_.reset();
  indices_.swap(idx);
  // A bound of 100 gives 99. No index can be below 0, so a non-empty list with bound 0 gets the
  // largest value, which Validate refuses.
  maxIndex_ = indices_.empty() ? 0 : bound == 0 ? UINT32_MAX : bound - 1;
  Touch(kIndexBit);
}
void Mesh::SetIndices(std::span<const uint32_t> idx) {
  sharedIndices_.reset();
  Assign(indices_, idx);
  maxIndex_ = idx.empty() ? 0 : *std::max_element(idx.begin(), idx.end());
  Touch(kIndexBit);
}

const std::vector<engine::Vector2>& Mesh::uvs(int channel) const {
  // Reading clamps where the setters refuse: channel -1 reads uv0 and channel 7 reads uv3.
  const auto c = static_cast<size_t>(std::clamp(channel, 0, kUVChannelCount - 1));
  return sharedUVs_[c] ? *sharedUVs_[c] : uvs_[c];
}

size_t Mesh::ChannelLength(int channel) const {
  switch (static_cast<VertexChannel>(channel)) {
    case VertexChannel::Position:
      return vertices().size();
    case VertexChannel::Normal:
      return normals_.size();
    case VertexChannel::Tangent:
      return tangents_.size();
    case VertexChannel::Color:
      return colors().size();
    default:
      return uvs(channel - static_cast<int>(VertexChannel::UV0)).size();
  }
}

std::span<const uint8_t> Mesh::ChannelBytes(int channel) const {
  auto bytes = [](const auto& v) {
    // A view of the vector's own storage, valid only until that array is changed or released.
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(v.data()),
                                    v.size() * sizeof(v[0]));
  };
  switch (static_cast<VertexChannel>(channel)) {
    case VertexChannel::Position:
      return bytes(vertices());
    case VertexChannel::Normal:
      return bytes(normals_);
    case VertexChannel::Tangent:
      return bytes(tangents_);
    case VertexChannel::Color:
      return bytes(colors());
    default:
      return bytes(uvs(channel - static_cast<int>(VertexChannel::UV0)));
  }
}

bool Mesh::Validate() {
  const size_t n = vertices().size();
  const char* fault = nullptr;
  static constexpr const char* kNames[kVertexChannelCount] = {
      "position", "normal", "tangent", "colour", "uv0", "uv1", "uv2", "uv3"};
  // Starts at 1 because channel 0, the positions, defines the count the others are compared with.
  for (int c = 1; c < kVertexChannelCount && !fault; ++c) {
    const size_t len = ChannelLength(c);
    if (len != 0 && len != n) fault = kNames[c];
  }
  // The last valid index is n - 1: with 4 vertices a largest index of 3 passes and 4 fails.
  if (!fault && indexCount() > 0 && maxIndex_ >= n) fault = "index";
  if (!fault) return true;
  if (reportedVersion_ != version_) {
    reportedVersion_ = version_;
    // Among the possible fault names only "index" begins with an i, so the first letter selects
    // the message.
    const bool isIndex = fault[0] == 'i';
    engine::Console::Error(
        "Mesh '" + name_ + "' not drawn: " +
        (isIndex
             ? std::string("an index is past the last of ") + std::to_string(n) + " vertices"
             : std::string(fault) + " count does not match the vertex count " + std::to_string(n)));
  }
  return false;
}

bool Mesh::Prepare(const std::shared_ptr<GlDevice>& device) {
  // An empty mesh is skipped without an error line, and its dirty bits stay set for a later call.
  if (vertices().empty() || indexCount() == 0) return false;
  if (!Validate()) return false;
  if (gpu_.device.lock() != device) {
    ReleaseGpu();  // uploaded to another device, or never
    gpu_.device = device;
    // The new device holds none of the data, so unchanged arrays must be uploaded as well.
    dirty_ = (1u << (kIndexBit + 1)) - 1;
  }
  if (!gpu_.vao) {
    glGenVertexArrays(1, &gpu_.vao);
    gpu_.presentMask = ~0u;  // force the attribute set-up below
  }
  // Must come before the index buffer is bound, because a vertex array object records the element
  // buffer binding.
  glBindVertexArray(gpu_.vao);
  const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;

  const size_t vertices = this->vertices().size();
  uint32_t present = 0;
  bool layoutChanged = false;
  for (int c = 0; c < kVertexChannelCount; ++c) {
    std::span<const uint8_t> data = ChannelBytes(c);
    if (!data.empty()) present |= 1u << c;
    // A channel that became empty keeps its buffer and recorded size, and is only disabled below.
    // Refilled to the same size, it is updated in place.
    if (!(dirty_ & (1u << c)) || data.empty()) continue;
    if (!gpu_.buffers[c]) {
      glGenBuffers(1, &gpu_.buffers[c]);
      layoutChanged = true;
    }
    glBindBuffer(GL_ARRAY_BUFFER, gpu_.buffers[c]);
    if (gpu_.bytes[c] == data.size()) {
      size_t bytes = data.size();
      // With 100 vertices, 1200 bytes and an upload count of 10, this sends 10 * (1200 / 100) =
      // 120 bytes. The minimum covers a count above the vertex count, and the divisor is not 0
      // because empty meshes returned earlier.
      if (uploadVertexCount_ >= 0)
        bytes = std::min(bytes, static_cast<size_t>(uploadVertexCount_) * (data.size() / vertices));
      if (bytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    } else {
      // A changed size uploads the whole array, whatever the upload count, since the new storage
      // has no earlier contents to keep.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size()), data.data(), usage);
      gpu_.bytes[c] = data.size();
      ++gpu_.allocations;
    }
  }
  // Each attribute pointer remembers the buffer name bound when it was set. Resizing a buffer
  // keeps its name, so this is needed only for a new buffer or when a channel appears or
  // disappears.
  if (layoutChanged || present != gpu_.presentMask) {
    for (int c = 0; c < kVertexChannelCount; ++c) {
      if (present & (1u << c)) {
        glBindBuffer(GL_ARRAY_BUFFER, gpu_.buffers[c]);
        const ChannelFormat& f = kFormats[c];
        glVertexAttribPointer(static_cast<GLuint>(c), f.components, f.type, f.normalized, 0,
                              nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(c));
      } else {
        glDisableVertexAttribArray(static_cast<GLuint>(c));
      }
    }
    gpu_.presentMask = present;
  }
  if (dirty_ & (1u << kIndexBit)) {
    const void* data = sharedIndices_ ? static_cast<const void*>(sharedIndices_->data())
                                      : static_cast<const void*>(indices_.data());
    const size_t bytes =
        sharedIndices_ ? sharedIndexCount_ * sizeof(uint16_t) : indices_.size() * sizeof(uint32_t);
    if (!gpu_.buffers[kIndexBit]) glGenBuffers(1, &gpu_.buffers[kIndexBit]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu_.buffers[kIndexBit]);
    // Only byte sizes are compared: 300 16-bit indices and 150 32-bit ones both take 600 bytes and
    // reuse the same storage.
    if (gpu_.bytes[kIndexBit] == bytes) {
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    } else {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
      gpu_.bytes[kIndexBit] = bytes;
      ++gpu_.allocations;
    }
  }
  // Cleared only once everything is uploaded; the early returns above leave the bits set, so those
  // changes still go up when the mesh becomes drawable.
  dirty_ = 0;
  return true;
}

}  // namespace render
