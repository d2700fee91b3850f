#pragma once
// Built-in resources: read-only files shipped with the app under
// <streaming assets folder>/Resources/. A name may omit its extension ("Font/huakang" finds
// "Font/huakang.ttf"); names that would leave the folder ("..", absolute paths) are refused.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Resources {
 public:
  // Extensions tried, in this order, when the name as given is not a file.
  static const std::vector<std::string>& Extensions();

  // The folder the names are relative to.
  static std::filesystem::path Folder();

  // The file a name resolves to, or nothing when it is refused or missing.
  static std::optional<std::filesystem::path> Resolve(std::string_view name);
  static bool Exists(std::string_view name) { return Resolve(name).has_value(); }

  static std::optional<std::string> ReadText(std::string_view name);
  static std::optional<std::vector<uint8_t>> ReadBytes(std::string_view name);
};

}  // namespace engine
