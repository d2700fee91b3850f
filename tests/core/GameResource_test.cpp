#include "core/GameResource.h"

#include <gtest/gtest.h>

namespace korvo {
namespace {

struct ResPathCase {
  const char* path;
  MatchMode mode;
  const char* expected;
};

TEST(GameResource, ResPathBuildsTheCategoryLocation) {
  const ResPathCase cases[] = {
      {"a/b", MatchMode::AutoMatch, "a/b"},
      {"a/b", MatchMode::Animation, "Assets/HotUpdateResources/Controller/a/b"},
      {"a/b", MatchMode::Material, "Assets/HotUpdateResources/Material/a/b"},
      {"a/b", MatchMode::Prefab, "Assets/HotUpdateResources/Prefab/a/b"},
      {"a/b", MatchMode::Scene, "Assets/HotUpdateResources/Scene/a/b"},
      {"a/b", MatchMode::ScriptableObject, "Assets/HotUpdateResources/ScriptableObject/a/b"},
      {"Json/x", MatchMode::TextAsset, "Assets/HotUpdateResources/TextAsset/Json/x"},
      {"a/b", MatchMode::UI, "Assets/HotUpdateResources/UI/a/b"},
      {"a/b", MatchMode::Other, "Assets/HotUpdateResources/Other/a/b"},
      {"", MatchMode::Other, "Assets/HotUpdateResources/Other/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameResource::ResPath(c.path, c.mode), c.expected)
        << c.path << " mode " << static_cast<int>(c.mode);
  }
}

TEST(GameResource, ResPathRefilesFullLocations) {
  const ResPathCase cases[] = {
      // The root and the old category folder go, the path below it stays.
      {"Assets/HotUpdateResources/Prefab/a/b", MatchMode::UI, "Assets/HotUpdateResources/UI/a/b"},
      {"Assets/HotUpdateResources/Other/Audio/x.wav", MatchMode::Other,
       "Assets/HotUpdateResources/Other/Audio/x.wav"},
      // No "/" left after removing the root: nothing more is dropped.
      {"Assets/HotUpdateResources/x", MatchMode::Prefab, "Assets/HotUpdateResources/Prefab/x"},
      // Every occurrence is removed before the first "/" is dropped.
      {"x/Assets/HotUpdateResources/P/a", MatchMode::UI, "Assets/HotUpdateResources/UI/P/a"},
      {"Assets/HotUpdateResources/Assets/HotUpdateResources/Prefab/a", MatchMode::UI,
       "Assets/HotUpdateResources/UI/a"},
      // AutoMatch never strips.
      {"Assets/HotUpdateResources/Prefab/a/b", MatchMode::AutoMatch,
       "Assets/HotUpdateResources/Prefab/a/b"},
      // A value outside the enumeration strips but adds no prefix.
      {"Assets/HotUpdateResources/Prefab/a/b", static_cast<MatchMode>(0), "a/b"},
      {"a/b", static_cast<MatchMode>(10), "a/b"},
      // Ordinal match only.
      {"assets/hotupdateresources/Prefab/a", MatchMode::UI,
       "Assets/HotUpdateResources/UI/assets/hotupdateresources/Prefab/a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameResource::ResPath(c.path, c.mode), c.expected)
        << c.path << " mode " << static_cast<int>(c.mode);
  }
}

}  // namespace
}  // namespace korvo
