#pragma once
// Components that install baked lightmaps as the scene's lightmaps when first enabled:
// MapLightmap pairs colour maps with shadow masks; LightMapSwitcher keeps a day and a night set
// (directional map from the Near list, colour map from the Far list) paired by texture name in
// natural order ("x2" before "x10"), and switches between them. Their texture lists are authored
// fields: scene and template documents name each texture by its package location.

#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace render {
class Texture;
}

namespace korvo {

using TextureList = std::vector<std::shared_ptr<render::Texture>>;

class MapLightmap : public engine::Component {
 public:
  static constexpr const char* kMismatch = "烘培的光照和阴影贴图必须对应!";

  TextureList LightTexture;
  TextureList ShadowMaskTexture;
  std::vector<render::LightmapData> LightMaps;

 protected:
  void OnFirstEnable() override;
};

class LightMapSwitcher : public engine::Component {
 public:
  static constexpr const char* kMismatch =
      "In order for LightMapSwitcher to work, the Near and Far LightMap lists must be of equal "
      "length";

  TextureList DayNear;
  TextureList DayFar;
  TextureList NightNear;
  TextureList NightFar;
  std::vector<render::LightmapData> dayLightMaps;
  std::vector<render::LightmapData> nightLightMaps;

  void SetToDay();
  void SetToNight();

 protected:
  void OnFirstEnable() override;
};

}  // namespace korvo
