/*
 * Turns the frame's pointer input into MouseHandler calls. A hook in the input phase runs Step,
 * which reads the pointer, asks Hit for the object under it and delivers through Send. The hovered
 * and pressed objects carry over between frames, so enter and exit come from comparing this
 * frame's hit with the last one. Within a frame the calls run in the order exit, enter, down, up.
 */
#include "platform/ui/ObjectPointer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/render/Camera.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/ui/PointerEvents.h"

namespace ui::detail {

struct ObjectPointerState {
  engine::Ref<engine::SceneObject> hovered;
  engine::Ref<engine::SceneObject> pressed;
  std::vector<engine::Component*> components;  // reused: a steady frame allocates nothing
  engine::Subscription hook;

  void Step();
  engine::SceneObject* Hit(engine::Vector2 screen);
};

namespace {

using engine::SceneObject;
using engine::Vector3;

// Distance along the ray to where it enters the box (0 when it starts inside); false on a miss.
bool RayEntersBox(const render::Ray& ray, const Vector3& lo, const Vector3& hi, float& distance) {
  // Each axis narrows the stretch of ray inside the box, and an empty stretch is a miss. Starting
  // at 0 rejects boxes behind the origin. From z 0 along +z, a box spanning z 5 to 7 leaves 5..7,
  // so the distance is 5.
  float near = 0, far = std::numeric_limits<float>::infinity();
  const std::array<float, 3> o{ray.origin.x, ray.origin.y, ray.origin.z};
  const std::array<float, 3> d{ray.direction.x, ray.direction.y, ray.direction.z};
  const std::array<float, 3> a{lo.x, lo.y, lo.z}, b{hi.x, hi.y, hi.z};
  for (size_t i = 0; i < 3; ++i) {
    // A ray parallel to these faces never crosses them, and dividing could give 0/0, so only the
    // origin's position decides.
    if (d[i] == 0) {
      if (o[i] < a[i] || o[i] > b[i]) return false;
      continue;
    }
    float t0 = (a[i] - o[i]) / d[i], t1 = (b[i] - o[i]) / d[i];
    // A negative direction meets the high face first: from 10 along -1, faces 5 and 7 give 5 and
    // 3, swapped to 3 and 5.
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far) return false;
  }
  distance = near;
  return true;
}

template <class F>
void Send(SceneObject* object, F&& fn) {
  if (!object) return;
  // References are gathered before the first call because a handler may destroy the object or its
  // other components.
  std::vector<engine::Ref<engine::Component>> targets;
  for (MouseHandler* h : object->GetComponents<MouseHandler>())
    if (auto* c = dynamic_cast<engine::Component*>(h)) targets.emplace_back(c);
  for (auto& ref : targets) {
    engine::Component* c = ref.Get();
    if (c && c->isActiveAndEnabled()) fn(*dynamic_cast<MouseHandler*>(c));
  }
}

}  // namespace

SceneObject* ObjectPointerState::Hit(engine::Vector2 screen) {
  engine::AllComponents(false, components);
  render::Camera* camera = nullptr;
  bool handlers = false;
  for (engine::Component* c : components) {
    if (!handlers && dynamic_cast<MouseHandler*>(c) && c->enabled()) handlers = true;
    if (!camera)
      if (auto* cam = dynamic_cast<render::Camera*>(c);
          cam && cam->enabled() && cam->Object().CompareTag(render::Camera::kMainCameraTag))
        camera = cam;
  }
  // Null counts as nothing under the pointer, so Step still sends an exit to a previously hovered
  // object.
  if (!handlers || !camera) return nullptr;
  // A camera the renderer has not drawn yet still maps the context's screen.
  if (!camera->targetTexture && camera->targetWidth() == 0)
    camera->SetScreenSize(engine::Screen::width(), engine::Screen::height());
  const render::Ray ray = camera->ScreenPointToRay(screen);
  SceneObject* hit = nullptr;
  float best = camera->farClipPlane;
  for (engine::Component* c : components) {
    auto* r = dynamic_cast<render::SkinnedMeshRenderer*>(c);
    if (!r || !r->enabled() || !camera->SeesLayer(r->Object().layer())) continue;
    Vector3 lo, hi;
    float distance = 0;
    // Equality is accepted so that a box entered exactly at the far plane can be the first hit.
    if (r->GetWorldBounds(lo, hi) && RayEntersBox(ray, lo, hi, distance) && distance <= best) {
      if (hit && distance == best) continue;  // the first in creation order keeps a tie
      best = distance;
      hit = &r->Object();
    }
  }
  return hit;
}

void ObjectPointerState::Step() {
  engine::Vector2 position;
  bool down = false, up = false;
  if (engine::Input::touchCount() > 0) {
    const engine::Touch t = engine::Input::GetTouch(0);
    position = t.position;
    down = t.phase == engine::TouchPhase::Began;
    up = t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled;
  } else {
    position = engine::Input::mousePosition();
    down = engine::Input::GetMouseButtonDown(0);
    up = engine::Input::GetMouseButtonUp(0);
  }
  const engine::Ref<SceneObject> hit(Hit(position));
  if (!hit.SameTarget(hovered)) {
    const engine::Ref<SceneObject> left = hovered;
    hovered = hit;
    Send(left.Get(), [](MouseHandler& h) { h.OnMouseExit(); });
    Send(hit.Get(), [](MouseHandler& h) { h.OnMouseEnter(); });
  }
  if (down) {
    // A press over nothing stores an empty reference, so its release reaches no one.
    pressed = hit;
    Send(hit.Get(), [](MouseHandler& h) { h.OnMouseDown(); });
  }
  // Tested after the press, so a button that goes down and up within one frame delivers both
  // calls.
  if (up) {
    const engine::Ref<SceneObject> released = pressed;
    pressed.Reset();
    Send(released.Get(), [](MouseHandler& h) { h.OnMouseUp(); });
  }
}

engine::Owned<ObjectPointerState> NewObjectPointer() {
  auto* s = new ObjectPointerState;
  // The callback keeps a raw pointer, so the state must outlive the hook, whose subscription it
  // holds.
  s->hook =
      engine::Engine::AddHook(engine::FramePhase::Input, "object pointer", [s] { s->Step(); });
  return engine::MakeOwned(s);
}

}  // namespace ui::detail
