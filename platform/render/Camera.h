#pragma once
// A camera component: it draws the frame's scene into its target (the screen or a
// RenderTexture) within its viewport rect, then the command buffers attached to its events.
// The camera looks along its transform's forward (+z) with +y up.
//
// Screen coordinates are pixels of the target, origin at the bottom-left, z the distance in
// front of the camera in world units; viewport coordinates are the same normalised to 0..1
// within the viewport rect.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace render {

class CommandBuffer;
class RenderTexture;

enum class ClearFlags { SolidColor, Depth, Nothing };
// When an attached command buffer runs, relative to the camera's scene draws.
enum class CameraEvent { BeforeScene = 0, AfterScene = 1, AfterEffects = 2 };
inline constexpr int kCameraEventCount = 3;

struct Ray {
  engine::Vector3 origin;
  engine::Vector3 direction;  // unit length
};

class Camera : public engine::Component {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  bool orthographic = false;
  float orthographicSize = 5;  // half the view height in world units
  float fieldOfView = 60;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  ClearFlags clearFlags = ClearFlags::SolidColor;
  engine::Color backgroundColor{0, 0, 0, 1};
  engine::Rect rect{0, 0, 1, 1};  // normalised viewport within the target
  float depth = 0;                // cameras draw in increasing depth, then creation order
  std::shared_ptr<RenderTexture> targetTexture;
  uint32_t cullingMask = ~0u;  // bit n: draws scene meshes of layer n

  bool SeesLayer(int layer) const {
    return layer >= 0 && layer < 32 && ((cullingMask >> layer) & 1u) != 0;
  }

  // The first enabled camera, active in the hierarchy, tagged "MainCamera"; nullptr if none.
  static Camera* main();
  // The current context's cameras that are enabled and active in the hierarchy, in creation
  // order. A camera joins when it is enabled and leaves when it is disabled or destroyed, so
  // the frame and main() never search the world for cameras.
  static const std::vector<Camera*>& Enabled();
  // Whether the frame draws this enabled camera: not about to be destroyed, in a loaded scene.
  bool Drawable() const;

  // Pixel size of the screen for cameras without a target texture; the renderer sets it on
  // every camera it draws, and code that runs before the first frame may set it too.
  void SetScreenSize(int width, int height);
  int targetWidth() const;
  int targetHeight() const;
  engine::Rect pixelRect() const;
  int pixelWidth() const { return static_cast<int>(pixelRect().width); }
  int pixelHeight() const { return static_cast<int>(pixelRect().height); }
  float aspect() const;

  engine::Matrix4x4 worldToCameraMatrix() const;  // view: looks down -z (GL convention)
  engine::Matrix4x4 projectionMatrix() const;
  engine::Matrix4x4 viewProjectionMatrix() const {
    return projectionMatrix() * worldToCameraMatrix();
  }

  engine::Vector3 WorldToScreenPoint(engine::Vector3 world) const;
  // The camera's mapping to screen and viewport taken once, for many points while the camera
  // stays as it is (a frame's titles): the same float results as the calls above, without
  // rebuilding the view and projection per point.
  struct ScreenMapping {
    engine::Matrix4x4 view, projection;
    engine::Rect pixels;
    engine::Vector3 WorldToViewport(engine::Vector3 world) const;
    engine::Vector3 WorldToScreen(engine::Vector3 world) const;
  };
  ScreenMapping screenMapping() const;
  engine::Vector3 ScreenToWorldPoint(engine::Vector3 screen) const;
  engine::Vector3 WorldToViewportPoint(engine::Vector3 world) const;
  engine::Vector3 ViewportToWorldPoint(engine::Vector3 viewport) const;
  Ray ScreenPointToRay(engine::Vector2 screen) const;

  // Command buffers per event, run in attach order. Attaching one twice runs it twice.
  void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
  void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
  void RemoveCommandBuffers(CameraEvent event);
  void RemoveAllCommandBuffers();
  const std::vector<std::shared_ptr<CommandBuffer>>& GetCommandBuffers(CameraEvent event) const;
  int commandBufferCount() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  // A number taken at construction from the context's count; a copy (Instantiate) is a new
  // camera and takes a new one.
  struct CreationOrder {
    uint64_t value;
    CreationOrder();
    CreationOrder(const CreationOrder&) : CreationOrder() {}
    CreationOrder& operator=(const CreationOrder&) { return *this; }
  };

  engine::Vector3 ViewportToView(engine::Vector3 viewport) const;

  CreationOrder creation_;

  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::array<std::vector<std::shared_ptr<CommandBuffer>>, kCameraEventCount> buffers_;
};

}  // namespace render
