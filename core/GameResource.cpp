#include "core/GameResource.h"

#include <array>

namespace korvo {

namespace {

// Indexed by mode - 2. Animation's folder is "Controller".
constexpr std::array<std::string_view, 8> kPrefixes = {
    "Assets/HotUpdateResources/Controller/",
    "Assets/HotUpdateResources/Material/",
    "Assets/HotUpdateResources/Prefab/",
    "Assets/HotUpdateResources/Scene/",
    "Assets/HotUpdateResources/ScriptableObject/",
    "Assets/HotUpdateResources/TextAsset/",
    "Assets/HotUpdateResources/UI/",
    "Assets/HotUpdateResources/Other/",
};

}  // namespace

std::string GameResource::ResPath(std::string_view path, MatchMode mode) {
  std::string result(path);
  if (mode != MatchMode::AutoMatch && result.find(kResRoot) != std::string::npos) {
    std::string stripped;
    size_t from = 0;
    for (size_t at; (at = result.find(kResRoot, from)) != std::string::npos;
         from = at + kResRoot.size()) {
      stripped.append(result, from, at - from);
    }
    stripped.append(result, from, std::string::npos);
    size_t slash = stripped.find('/');
    if (slash != std::string::npos) stripped.erase(0, slash + 1);
    result = std::move(stripped);
  }
  const auto value = static_cast<int32_t>(mode);
  if (value >= 2 && value <= 9) {
    return std::string(kPrefixes[static_cast<size_t>(value - 2)]) + result;
  }
  return result;
}

}  // namespace korvo
