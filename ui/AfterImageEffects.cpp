/*
 * Runs the trail frame by frame. Open sets a closing time, OnFrame calls CreateImage when enough
 * unscaled time has built up, and DrawImages drops expired copies, then fades and draws the rest.
 * The methods share _AfterImageList, and the component type is registered with four of its fields
 * during static initialisation.
 */
#include "ui/AfterImageEffects.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

namespace korvo {

namespace {

// The material's own value or its shader's declared one.
bool HasColor(const render::Material& m) {
  return m.HasProperty(AfterImageEffects::kColorProperty) ||
         (m.shader() && m.shader()->Default(AfterImageEffects::kColorProperty));
}

}  // namespace

void AfterImageEffects::OnCreate() {
  _AfterImageList.clear();
  _SkinnedMeshRenderer = GetComponent<render::SkinnedMeshRenderer>();
}

void AfterImageEffects::Open(float sec) {
  // A second call replaces the closing time rather than adding to it: Open(2) at 10 s closes after
  // 12 s, and Open(1) at 11.5 s moves that to 12.5 s.
  _OpenAfterImage = true;
  _autCloseTime = engine::Time::realtimeSinceStartup() + sec;
}

void AfterImageEffects::OnFrame() {
  if (_OpenAfterImage) {
    if (engine::Time::realtimeSinceStartup() > _autCloseTime || !_SkinnedMeshRenderer) {
      // Copies already made still fade and draw below.
      _OpenAfterImage = false;
    } else {
      _Time += engine::Time::unscaledDeltaTime();
      if (_Time >= _IntervalTime) {
        // Resetting to 0 drops the excess, so a frame makes at most one copy: with a 0.05 s
        // interval and 0.03 s frames, copies come 0.06 s apart.
        _Time = 0;
        CreateImage();
      }
    }
  }
  if (!_AfterImageList.empty()) DrawImages();
}

void AfterImageEffects::CreateImage() {
  render::SkinnedMeshRenderer& skin = *_SkinnedMeshRenderer;
  auto mesh = std::make_shared<render::Mesh>("AfterImage");
  // DrawImages dereferences the material unchecked, so a copy without one must not enter the list.
  if (!skin.material() || !skin.BakeMesh(*mesh)) return;
  _AfterImageList.push_back({std::move(mesh), skin.material(), GetTransform().localToWorldMatrix(),
                             _InitialAlpha, engine::Time::realtimeSinceStartup(), _SurvivalTime});
}

void AfterImageEffects::DrawImages() {
  const float now = engine::Time::realtimeSinceStartup();
  render::Renderer* renderer = render::Renderer::CurrentIfCreated();
  const int layer = Object().layer();
  // Expired copies go (their baked mesh with them, the list holding its only owner); the copy
  // after one is still handled in this frame.
  std::erase_if(_AfterImageList,
                [now](const AfterImage& a) { return now - a._StartTime > a._Duration; });
  for (AfterImage& image : _AfterImageList) {
    const float elapsed = now - image._StartTime;
    // The block is reused, so a colour left in it would carry over to a copy whose material lacks
    // the property.
    block_.Clear();
    if (HasColor(*image._Material)) {
      // Expired copies are already gone, so this does not drop below 0: 0.25 s into a 1 s life
      // gives 0.75. A zero duration gets 0 instead of a division by zero.
      const float alpha = image._Duration > 0 ? 1 - elapsed / image._Duration : 0;
      image._Alpha = alpha;
      _AfterImageColor.a = alpha;
      block_.SetColor(kColorProperty, _AfterImageColor);
    }
    if (renderer)
      renderer->DrawMesh(image._Mesh, image._Matrix, image._Material, nullptr, layer, &block_);
  }
}

namespace {

void RegisterAfterImageTypes() {
  using engine::TypeRegistry;
  if (TypeRegistry::Find<AfterImageEffects>()) return;
  TypeRegistry::Register<AfterImageEffects>("AfterImageEffects")
      .Field("_AfterImageColor", &AfterImageEffects::_AfterImageColor)
      .Field("_SurvivalTime", &AfterImageEffects::_SurvivalTime)
      .Field("_IntervalTime", &AfterImageEffects::_IntervalTime)
      .Field("_InitialAlpha", &AfterImageEffects::_InitialAlpha);
}

const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&RegisterAfterImageTypes), true);

}  // namespace

}  // namespace korvo
