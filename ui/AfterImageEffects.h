#pragma once
// A trail of fading copies behind a skinned character: while open, the character's pose is
// baked into a new mesh every _IntervalTime seconds (unscaled time) and drawn where the
// character stood, fading from alpha 1 to 0 over _SurvivalTime seconds of real time, then
// discarded with its mesh.
//
// Each copy is drawn with the character's own material and its own colour in a per-draw
// property block ("_Color" = _AfterImageColor with the copy's alpha), so copies fade
// independently and the character's material is never changed. When the trail closes, the
// copies still alive keep fading and drawing until they expire.

#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace render {
class Material;
class Mesh;
}  // namespace render

namespace korvo {

struct AfterImage {
  std::shared_ptr<render::Mesh> _Mesh;
  std::shared_ptr<render::Material> _Material;
  engine::Matrix4x4 _Matrix;
  float _Alpha = 1;
  float _StartTime = 0;
  float _Duration = 1;
};

class AfterImageEffects : public engine::Component {
 public:
  static constexpr const char* kColorProperty = "_Color";

  bool _OpenAfterImage = false;
  engine::Color _AfterImageColor{1, 1, 1, 1};
  float _SurvivalTime = 1;
  float _IntervalTime = 0.05f;
  float _Time = 0;
  float _InitialAlpha = 1;
  std::vector<AfterImage> _AfterImageList;
  engine::Ref<render::SkinnedMeshRenderer> _SkinnedMeshRenderer;
  float _autCloseTime = 0;

  // Opens the trail for `sec` seconds of real time.
  void Open(float sec);

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void CreateImage();
  void DrawImages();

  render::MaterialPropertyBlock block_;  // reused for every copy's draw
};

}  // namespace korvo
