/*
 * Keeps the context's enabled cameras in creation order and converts points between world,
 * viewport and screen space. Enabling and disabling a camera maintain the shared list, which
 * main() scans. The conversions all build on the viewport's pixel rect: it gives the aspect, the
 * aspect shapes the projection, and the inverse path goes from screen to viewport to camera space
 * to world. Command buffers are only stored per event here.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Context.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Texture.h"

namespace render {

using engine::Matrix4x4;
using engine::Vector3;

namespace {

// The context's enabled cameras, kept in creation order, and the count that orders them.
struct CameraList {
  std::vector<Camera*> enabled;
  uint64_t created = 0;
};

CameraList& Cameras() {
  return engine::Context::Current().Slot<CameraList>();
}

}  // namespace

// Counts up before taking the value, so the first camera of a context gets 1 and no two share a
// number.
Camera::CreationOrder::CreationOrder() : value(++Cameras().created) {}

const std::vector<Camera*>& Camera::Enabled() {
  return Cameras().enabled;
}

bool Camera::Drawable() const {
  const engine::Scene* scene = Object().scene();
  return !destroyPending() && scene && scene->isLoaded();
}

void Camera::OnEnable() {
  std::vector<Camera*>& list = Cameras().enabled;
  // Finds the first camera created later than this one. With 1, 3 and 5 enabled, camera 4 goes in
  // before 5; for camera 3 the entry just before that spot is itself, so a repeated enable adds no
  // duplicate.
  const auto at =
      std::upper_bound(list.begin(), list.end(), creation_.value,
                       [](uint64_t v, const Camera* c) { return v < c->creation_.value; });
  if (at != list.begin() && *(at - 1) == this) return;
  list.insert(at, this);
}

void Camera::OnDisable() {
  // Looks the list up without creating it, since a camera may be disabled when there is no current
  // context or no list.
  if (engine::Context* context = engine::Context::CurrentIfAny())
    if (CameraList* cameras = context->SlotIfCreated<CameraList>())
      std::erase(cameras->enabled, this);
}

Camera* Camera::main() {
  for (Camera* c : Enabled())
    if (c->Drawable() && c->Object().CompareTag(kMainCameraTag)) return c;
  return nullptr;
}

void Camera::SetScreenSize(int width, int height) {
  screenWidth_ = std::max(width, 0);
  screenHeight_ = std::max(height, 0);
}

int Camera::targetWidth() const {
  return targetTexture ? targetTexture->width() : screenWidth_;
}
int Camera::targetHeight() const {
  return targetTexture ? targetTexture->height() : screenHeight_;
}

engine::Rect Camera::pixelRect() const {
  const float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
  // The normalised rect is clipped to the target, as the viewport would be.
  const float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
  // The far edge is clipped on its own, so a rect with x -0.25 and width 1 covers 0 to 0.75
  // instead of sliding to 0 to 1.
  const float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f);
  const float y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
  // Rounds the edges and subtracts, instead of rounding the size, so that neighbouring rects share
  // an edge. On a target 101 wide, the halves become 0 to 51 and 51 to 101, with no gap or
  // overlap.
  return {std::round(x0 * w), std::round(y0 * h), std::round(x1 * w) - std::round(x0 * w),
          std::round(y1 * h) - std::round(y0 * h)};
}

float Camera::aspect() const {
  const engine::Rect r = pixelRect();
  // An empty rect, as before any screen size is set, counts as square so that the projection stays
  // finite.
  return r.height > 0 && r.width > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  const engine::Transform& t = GetTransform();
  // Uses unit scale, so a scaled object does not stretch the view.
  const Matrix4x4 cameraToWorld = Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one());
  // The z flip turns the transform's +z forward into the -z that the projection expects: a point 5
  // units ahead gets view z -5.
  return Matrix4x4::Scale({1, 1, -1}) * cameraToWorld.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
  const float a = aspect();
  if (orthographic)
    return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize,
                            orthographicSize, nearClipPlane, farClipPlane);
  return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Camera::ScreenMapping Camera::screenMapping() const {
  return {worldToCameraMatrix(), projectionMatrix(), pixelRect()};
}

Vector3 Camera::ScreenMapping::WorldToViewport(Vector3 world) const {
  const engine::Vector4 v = view * engine::Vector4(world, 1);
  const engine::Vector4 clip = projection * v;
  const float w = clip.w != 0 ? clip.w : 1e-20f;
  return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -v.z};
}

Vector3 Camera::ScreenMapping::WorldToScreen(Vector3 world) const {
  const Vector3 v = WorldToViewport(world);
  return {pixels.x + v.x * pixels.width, pixels.y + v.y * pixels.height, v.z};
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  // The pixel rect can stay empty because WorldToViewport does not read it.
  return ScreenMapping{worldToCameraMatrix(), projectionMatrix(), {}}.WorldToViewport(world);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  return screenMapping().WorldToScreen(world);
}

Vector3 Camera::ViewportToView(Vector3 vp) const {
  const float a = aspect();
  const float sx = vp.x * 2 - 1, sy = vp.y * 2 - 1, d = vp.z;
  if (orthographic) return {sx * orthographicSize * a, sy * orthographicSize, d};
  // Half the view height at distance d is tan(fov / 2) * d. With 60 degrees, aspect 2 and viewport
  // point (1, 0.5, 10), x is about 0.577 * 2 * 10 = 11.5 and y is 0.
  const float t = std::tan(fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
  return {sx * t * a * d, sy * t * d, d};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const engine::Transform& t = GetTransform();
  // Camera space here has +z forward, matching the transform.
  return Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one())
      .MultiplyPoint3x4(ViewportToView(viewport));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const engine::Rect r = pixelRect();
  const float w = r.width > 0 ? r.width : 1, h = r.height > 0 ? r.height : 1;
  return ViewportToWorldPoint({(screen.x - r.x) / w, (screen.y - r.y) / h, screen.z});
}

Ray Camera::ScreenPointToRay(engine::Vector2 screen) const {
  const engine::Transform& t = GetTransform();
  // Orthographic rays are parallel and start on the near plane. Perspective rays start at the
  // camera itself and aim through a point at distance 1; at distance 0 that point would be the
  // camera's position and give no direction.
  if (orthographic) return {ScreenToWorldPoint({screen.x, screen.y, nearClipPlane}), t.forward()};
  const Vector3 far = ScreenToWorldPoint({screen.x, screen.y, 1});
  return {t.position(), (far - t.position()).normalized()};
}

void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer) {
  if (buffer) buffers_[static_cast<size_t>(event)].push_back(std::move(buffer));
}

void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer) {
  // Removes every attachment of this buffer at the event, so one attached twice is gone after a
  // single call.
  std::erase(buffers_[static_cast<size_t>(event)], buffer);
}

void Camera::RemoveCommandBuffers(CameraEvent event) {
  buffers_[static_cast<size_t>(event)].clear();
}

void Camera::RemoveAllCommandBuffers() {
  for (auto& list : buffers_) list.clear();
}

const std::vector<std::shared_ptr<CommandBuffer>>& Camera::GetCommandBuffers(
    CameraEvent event) const {
  return buffers_[static_cast<size_t>(event)];
}

int Camera::commandBufferCount() const {
  size_t n = 0;
  for (const auto& list : buffers_) n += list.size();
  return static_cast<int>(n);
}

}  // namespace render
