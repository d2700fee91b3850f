#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Transform.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace ui {
engine::Vector2 Canvas::screenSize() {
  return {static_cast<float>(engine::Screen::width()),
          static_cast<float>(engine::Screen::height())};
}
void Canvas::SetScreenSize(engine::Vector2 size) {
  engine::Screen::SetSize(static_cast<int>(size.x), static_cast<int>(size.y));
}

Canvas* Canvas::Of(const engine::SceneObject& object) {
  return object.GetComponentInParent<Canvas>();
}

bool Canvas::isRootCanvas() const {
  const engine::SceneObject* parent = Object().Parent();
  return parent == nullptr || parent->GetComponentInParent<Canvas>() == nullptr;
}

float CanvasScaler::FactorFor(engine::Vector2 screen) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
    return 1;
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float logW = std::log2(screen.x / referenceResolution.x);
  const float logH = std::log2(screen.y / referenceResolution.y);
  return std::exp2(logW + (logH - logW) * match);
}

void Canvas::OnEnable() {
  if (!isRootCanvas()) return;
  Attach();
  if (!draw_.state->renderer)
    draw_.state->attach =
        engine::Engine::AddHook(engine::FramePhase::Render, "ui canvas", [this] { Attach(); });
}

void Canvas::Attach() {
  DrawState& d = *draw_.state;
  if (d.renderer) return;
  render::Renderer* r = render::Renderer::CurrentIfCreated();
  if (!r) {
    if (renderMode == RenderMode::WorldSpace) return;  // placed by its transform
    // Nothing draws yet, but layout and pointer mapping still see the screen's canvas.
    const engine::Vector2 screen = screenSize();
    if (const CanvasScaler* scaler = GetComponent<CanvasScaler>())
      scaleFactor = scaler->FactorFor(screen);
    Place(screen);
    return;
  }
  d.renderer = r;
  if (!d.buffer) d.buffer = std::make_shared<render::CommandBuffer>("ui " + Object().name());
  if (renderMode != RenderMode::WorldSpace) r->AddOverlay(d.buffer, sortingOrder);
  d.hook = r->beforeCameras.Subscribe([this] { DrawInto(*draw_.state->renderer); });
  d.attach.Unsubscribe();
}

void Canvas::OnDisable() {
  DrawState& d = *draw_.state;
  d.attach.Unsubscribe();
  d.hook.Unsubscribe();
  if (d.renderer && d.buffer) d.renderer->RemoveOverlay(d.buffer);
  d.renderer = nullptr;
  d.graphics.clear();
}

namespace {

// Pre-order walk of the drawn tree without allocating once the vectors have grown: the enabled
// graphics of active objects, each nested canvas that overrides sorting as a segment of its own.
struct Walk {
  std::vector<Graphic*>& collected;
  std::vector<Canvas::Segment>& segments;
  size_t used = 0;  // segments in use this frame; the rest keep their capacity

  size_t Open(int order) {
    if (used == segments.size()) segments.emplace_back();
    Canvas::Segment& seg = segments[used];
    seg.order = order;
    seg.sequence = static_cast<int>(used);
    seg.graphics.clear();
    return used++;
  }

  void Visit(engine::SceneObject& o, size_t segment) {
    if (!o.activeSelf()) return;
    const Canvas* nested = o.GetComponent<Canvas>();
    if (nested && nested->overrideSorting && nested->enabled() && !nested->isRootCanvas())
      segment = Open(nested->sortingOrder);
    o.ForEachComponent<Graphic>([&](Graphic& g) {
      if (!g.enabled()) return;
      collected.push_back(&g);
      segments[segment].graphics.push_back(&g);
    });
    engine::Transform& t = o.GetTransform();
    for (int i = 0; i < t.childCount(); ++i) Visit(t.GetChild(i)->Object(), segment);
  }
};

}  // namespace

void Canvas::DrawInto(render::Renderer& renderer) {
  DrawState& d = *draw_.state;
  if (!d.buffer) d.buffer = std::make_shared<render::CommandBuffer>("ui " + Object().name());
  d.buffer->Clear();
  d.graphics.clear();
  const bool world = renderMode == RenderMode::WorldSpace;
  if (!world) renderer.SetOverlayOrder(d.buffer, sortingOrder);
  const engine::Vector2 screen{static_cast<float>(renderer.screenWidth()),
                               static_cast<float>(renderer.screenHeight())};
  if (!world) {
    if (const CanvasScaler* scaler = GetComponent<CanvasScaler>())
      scaleFactor = scaler->FactorFor(screen);
    if (!(screen == screenSize())) SetScreenSize(screen);
    Place(screen);
  }

  d.collected.clear();
  Walk walk{d.collected, d.segments};
  walk.Visit(Object(), walk.Open(sortingOrder));
  for (Graphic* g : d.collected) g->Rebuild(scaleFactor);
  // A later text may have moved glyphs of an earlier one in a shared font atlas.
  for (Graphic* g : d.collected) g->Rebuild(scaleFactor);
  // Drawing order: segments by sorting order, ties in tree order (an insertion sort: few
  // segments, and no scratch memory).
  for (size_t i = 1; i < walk.used; ++i)
    for (size_t j = i; j > 0; --j) {
      const Segment& a = d.segments[j - 1];
      const Segment& b = d.segments[j];
      if (a.order < b.order || (a.order == b.order && a.sequence < b.sequence)) break;
      std::swap(d.segments[j - 1], d.segments[j]);
    }
  for (size_t i = 0; i < walk.used; ++i)
    for (Graphic* g : d.segments[i].graphics) d.graphics.push_back(g);

  render::Camera* camera = eventCamera();
  for (Graphic* g : d.graphics) {
    if (!g->mesh() || g->mesh()->vertexCount() == 0) continue;
    if (world)
      renderer.DrawMesh(g->mesh(), g->GetTransform().localToWorldMatrix(), g->material(renderer));
    else if (camera)
      renderer.DrawMesh(g->mesh(), g->GetTransform().localToWorldMatrix(), g->material(renderer),
                        camera);
    else
      d.buffer->DrawMesh(g->mesh(), g->GetTransform().localToWorldMatrix(), g->material(renderer));
  }
}

render::Camera* Canvas::eventCamera() const {
  if (renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
  render::Camera* camera = worldCamera.Get();
  return camera && camera->isActiveAndEnabled() ? camera : nullptr;
}

void Canvas::Place(engine::Vector2 screen) {
  engine::Transform& t = GetTransform();
  RectTransform* rt = GetComponent<RectTransform>();
  const engine::Vector2 pivot = rt ? rt->pivot : engine::Vector2{0.5f, 0.5f};
  engine::Vector3 position{pivot.x * screen.x, pivot.y * screen.y, 0};
  engine::Quaternion rotation = engine::Quaternion::identity();
  float unit = scaleFactor;  // world units per canvas unit
  if (render::Camera* cam = eventCamera()) {
    // The plane planeDistance ahead, with as many world units per screen pixel as the camera
    // shows there; the pivot sits where it sits on the camera's pixel rect.
    cam->SetScreenSize(static_cast<int>(screen.x),
                       static_cast<int>(screen.y));  // as the frame will
    const engine::Transform& ct = cam->GetTransform();
    const engine::Rect px = cam->pixelRect();
    const float d = planeDistance;
    const float viewHeight = cam->orthographic
                                 ? 2 * cam->orthographicSize
                                 : 2 * d * std::tan(cam->fieldOfView * 0.5f * 3.14159265f / 180);
    const float perPixel = px.height > 0 ? viewHeight / px.height : 1;
    unit = scaleFactor * perPixel;
    rotation = ct.rotation();
    position = ct.position() + ct.forward() * d +
               ct.right() * ((pivot.x - 0.5f) * px.width * perPixel) +
               ct.up() * ((pivot.y - 0.5f) * px.height * perPixel);
  }
  const engine::Vector3 scale{unit, unit, unit};
  if (!(t.position() == position)) t.SetPosition(position);
  if (!(t.rotation() == rotation)) t.SetRotation(rotation);
  if (!(t.localScale() == scale)) t.SetLocalScale(scale);
  // The canvas size follows the screen and the factor: its rects are placed again when they
  // change (not every frame, so objects moved through their transforms stay where they are).
  DrawState& d = *draw_.state;
  const engine::Vector2 placed = size();
  if (rt && (!(placed == d.placedSize) || d.placedScale != scaleFactor)) {
    d.placedSize = placed;
    d.placedScale = scaleFactor;
    rt->Apply();
  }
}

}  // namespace ui
