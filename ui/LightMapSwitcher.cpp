/*
 * Turns authored texture lists into lightmap records and passes them to the current renderer. Each
 * component checks its list lengths on first enable, builds its records and installs them.
 * LightMapSwitcher builds both sets at that moment and installs day, so SetToDay and SetToNight
 * just hand over finished records and don't see later edits to the texture lists.
 */
#include "ui/LightMapSwitcher.h"

#include <algorithm>

#include "core/NaturalSortComparer.h"
#include "platform/engine/Console.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/TextureReference.h"

namespace korvo {

namespace {

void Install(const std::vector<render::LightmapData>& maps) {
  render::Renderer::Current().SetLightmaps(maps);
}

// Stable, so textures whose names compare equal keep their editor order.
void SortByName(TextureList& list, NaturalSortComparerBase& comparer) {
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
    // A null texture sorts as an empty name, which keeps empty slots from being dereferenced.
    return comparer.Compare(a ? a->name() : std::string(), b ? b->name() : std::string()) < 0;
  });
}

// Indexes far by near's size, so callers must have checked that the lengths match.
std::vector<render::LightmapData> Pair(const TextureList& near, const TextureList& far) {
  std::vector<render::LightmapData> maps(near.size());
  for (size_t i = 0; i < near.size(); ++i) {
    maps[i].lightmapDir = near[i];
    maps[i].lightmapColor = far[i];
  }
  return maps;
}

}  // namespace

void MapLightmap::OnFirstEnable() {
  if (LightTexture.size() != ShadowMaskTexture.size()) {
    engine::Console::Error(kMismatch);
    return;
  }
  LightMaps.assign(LightTexture.size(), {});
  for (size_t i = 0; i < LightTexture.size(); ++i) {
    LightMaps[i].lightmapColor = LightTexture[i];
    LightMaps[i].shadowMask = ShadowMaskTexture[i];
  }
  Install(LightMaps);
}

void LightMapSwitcher::OnFirstEnable() {
  // Checked before sorting, so a mismatch leaves the lists in authored order and installs nothing.
  if (DayNear.size() != DayFar.size() || NightNear.size() != NightFar.size()) {
    engine::Console::Error(kMismatch);
    return;
  }
  NaturalSortComparerBase comparer;
  // Each list is sorted on its own and then paired by position: near "n10", "n2" and far "f2",
  // "f10" give n2 with f2.
  for (TextureList* list : {&DayNear, &DayFar, &NightNear, &NightFar}) SortByName(*list, comparer);
  dayLightMaps = Pair(DayNear, DayFar);
  nightLightMaps = Pair(NightNear, NightFar);
  Install(dayLightMaps);
}

void LightMapSwitcher::SetToDay() {
  Install(dayLightMaps);
}

void LightMapSwitcher::SetToNight() {
  Install(nightLightMaps);
}

namespace {

void RegisterLightmapTypes() {
  using engine::TypeRegistry;
  // Both types are registered together, so finding one stands for both.
  if (TypeRegistry::Find<MapLightmap>()) return;
  TypeRegistry::Register<MapLightmap>("MapLightmap")
      .Field("LightTexture", &MapLightmap::LightTexture)
      .Field("ShadowMaskTexture", &MapLightmap::ShadowMaskTexture);
  TypeRegistry::Register<LightMapSwitcher>("LightMapSwitcher")
      .Field("DayNear", &LightMapSwitcher::DayNear)
      .Field("DayFar", &LightMapSwitcher::DayFar)
      .Field("NightNear", &LightMapSwitcher::NightNear)
      .Field("NightFar", &LightMapSwitcher::NightFar);
}

const bool kRegistered =
    (engine::TypeRegistry::RegisterInEveryContext(&RegisterLightmapTypes), true);

}  // namespace

}  // namespace korvo
