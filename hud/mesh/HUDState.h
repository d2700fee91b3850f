#pragma once
// What one run of the HUD keeps beside its renderers: the HUD camera and whether the game was
// entered, the camera and number scales the title renderer sets, the title font, and the font
// textures the font meshes share. It is a slot of the engine context (HUDMesh::State()), so a new
// context starts from the first values; the renderers create it before their own slots, so it
// outlives their meshes. HUDMesh and HUDTitleBase reach its fields under their static names.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Ref.h"

namespace render {
class Camera;
class Texture2D;
}  // namespace render
namespace text {
class Font;
}

namespace korvo {

struct HUDState {
  engine::Ref<render::Camera> mainCamera;  // the main camera, looked up once the game is entered
  bool enterGame = false;
  float cameraScale = 0.8f;  // the HUD's base scale
  float cameraScaleX = 0.8f, cameraScaleY = 0.8f;
  float numberScale = 1;
  engine::Ref<text::Font> titleFont;
  // Stamps the meshes' slot layouts: every refill takes the next one, so no two layouts of the
  // run's meshes share a stamp (HUDMesh::SlotLayout).
  uint64_t slotLayouts = 0;

  // Per font, the texture its font meshes sample: the glyph atlas with its rows turned to the
  // texture's top-first order, copied again only when the atlas changed.
  struct FontTexture {
    engine::Ref<text::Font> font;
    std::shared_ptr<render::Texture2D> texture;
    std::vector<uint8_t> rows;
    uint64_t version = 0;
  };
  std::vector<FontTexture> fontTextures;
};

}  // namespace korvo
