#pragma once
// Asset access for the game logic. Locations are built from a short path and a category.

#include <string>
#include <string_view>

#include "core/MatchMode.h"

namespace korvo {

class GameResource {
 public:
  // Root of every downloaded asset in the package.
  static constexpr std::string_view kResRoot = "Assets/HotUpdateResources/";

  // Full location of `path` in category `mode`. A path that already holds a full location loses
  // its root and its old category folder first (except with AutoMatch), so it can be re-filed.
  static std::string ResPath(std::string_view path, MatchMode mode);
};

}  // namespace korvo
