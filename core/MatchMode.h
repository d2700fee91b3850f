#pragma once
// Asset category of a load request; selects the category folder of the location.

#include <cstdint>

namespace korvo {

enum class MatchMode : int32_t {
  AutoMatch = 1,  // the path is used as given
  Animation = 2,
  Material = 3,
  Prefab = 4,
  Scene = 5,
  ScriptableObject = 6,
  TextAsset = 7,
  UI = 8,
  Other = 9,
};

}  // namespace korvo
