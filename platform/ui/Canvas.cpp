#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace ui {
namespace {
engine::Vector2 g_screen{1080, 1920};
}

engine::Vector2 Canvas::screenSize() {
  return g_screen;
}
void Canvas::SetScreenSize(engine::Vector2 size) {
  g_screen = size;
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
  if (!isRootCanvas() || renderMode != RenderMode::ScreenSpaceOverlay) return;
  DrawState& d = *draw_.state;
  render::Renderer& r = render::Renderer::Current();
  d.renderer = &r;
  if (!d.buffer) d.buffer = std::make_shared<render::CommandBuffer>("ui " + Object().name());
  r.AddOverlay(d.buffer);
  d.hook = r.beforeCameras.Subscribe([this] { DrawInto(*draw_.state->renderer); });
}

void Canvas::OnDisable() {
  DrawState& d = *draw_.state;
  d.hook.Unsubscribe();
  if (d.renderer && d.buffer) d.renderer->RemoveOverlay(d.buffer);
  d.renderer = nullptr;
  d.graphics.clear();
}

void Canvas::DrawInto(render::Renderer& renderer) {
  DrawState& d = *draw_.state;
  if (!d.buffer) d.buffer = std::make_shared<render::CommandBuffer>("ui " + Object().name());
  d.buffer->Clear();
  d.graphics.clear();
  const engine::Vector2 screen{static_cast<float>(renderer.screenWidth()),
                               static_cast<float>(renderer.screenHeight())};
  if (const CanvasScaler* scaler = GetComponent<CanvasScaler>())
    scaleFactor = scaler->FactorFor(screen);
  const bool resized = !(screen == screenSize());
  if (resized) SetScreenSize(screen);
  // The canvas rect is centred on its pivot: put the pivot at its place on the screen.
  engine::Transform& t = GetTransform();
  RectTransform* rt = GetComponent<RectTransform>();
  const engine::Vector2 pivot = rt ? rt->pivot : engine::Vector2{0.5f, 0.5f};
  const engine::Vector3 position{pivot.x * screen.x, pivot.y * screen.y, 0};
  const engine::Vector3 scale{scaleFactor, scaleFactor, 1};
  if (!(t.localPosition() == position)) t.SetLocalPosition(position);
  if (!(t.localScale() == scale)) t.SetLocalScale(scale);
  if (rt) rt->Apply();  // the canvas size follows the screen and the factor

  for (engine::SceneObject* o : Object().Descendants(false))
    for (Graphic* g : o->GetComponents<Graphic>())
      if (g->enabled()) {
        g->Rebuild(scaleFactor);
        d.graphics.push_back(g);
      }
  // A later text may have moved glyphs of an earlier one in a shared font atlas.
  for (Graphic* g : d.graphics) g->Rebuild(scaleFactor);
  for (Graphic* g : d.graphics)
    if (g->mesh() && g->mesh()->vertexCount() > 0)
      d.buffer->DrawMesh(g->mesh(), g->GetTransform().localToWorldMatrix(), g->material(renderer));
}

}  // namespace ui
