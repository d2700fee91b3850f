#pragma once
// Base of the widgets that draw: a colour, whether pointer hits land on it, and a version that
// changes whenever what it draws changes, so the UI rebuild step redraws only what is dirty.
//
// Drawing: once a frame, before the cameras, the root canvas rebuilds each dirty graphic
// (version, rect or canvas scale changed, or NeedsRebuild): OnPopulateMesh fills a
// VertexHelper in the graphic's local space, the object's mesh effects edit it in component
// order, and it goes into the graphic's mesh (uploaded when first drawn).

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/VertexHelper.h"

namespace render {
class Material;
class Mesh;
class Renderer;
class Texture;
}  // namespace render

namespace ui {

class Graphic : public engine::Component {
 public:
  engine::Color color() const { return color_; }
  void SetColor(engine::Color c);
  bool raycastTarget = true;

  // Bumped by every change of the drawn content.
  uint64_t version() const { return version_; }
  void SetVerticesDirty() { ++version_; }

  // The rebuild step: refills the mesh when dirty; true when it did.
  bool Rebuild(float canvasScale);
  // The mesh and material last built (null before the first rebuild).
  const std::shared_ptr<render::Mesh>& mesh() const { return draw_.state->mesh; }
  std::shared_ptr<render::Material> material(render::Renderer& renderer);

  // Canvas pixels per unit at the last rebuild.
  float canvasScale() const { return draw_.state->scale; }

 protected:
  Graphic() = default;
  Graphic(const Graphic&) = default;

  // The rect of the object's RectTransform, as a quad of the colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  // The texture drawn (null: plain white).
  virtual std::shared_ptr<render::Texture> mainTexture() { return nullptr; }
  // Something outside the version changed what is drawn (a font atlas moved).
  virtual bool NeedsRebuild() const { return false; }

  engine::Rect drawRect() const;
  engine::Color32 color32() const { return engine::Color32(color_); }

 private:
  struct DrawState {
    std::shared_ptr<render::Mesh> mesh;
    std::shared_ptr<render::Material> material;
    VertexHelper vertices;
    VertexHelper clipped;  // scratch of the mask's cut, swapped with vertices
    uint64_t built = 0;
    engine::Rect rect;
    std::optional<engine::Rect> clip;  // the masks' rect the mesh was cut to
    float scale = 1;
  };
  // A copy of the widget builds its own mesh.
  struct FreshDraw {
    std::unique_ptr<DrawState> state = std::make_unique<DrawState>();
    FreshDraw() = default;
    FreshDraw(const FreshDraw&) : FreshDraw() {}
    FreshDraw& operator=(const FreshDraw&) { return *this; }
  };

  engine::Color color_ = engine::Color::white();
  uint64_t version_ = 1;
  FreshDraw draw_;
};

}  // namespace ui
