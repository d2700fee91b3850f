/*
 * Converts the asset system's enumerations to and from text, picks an asset's kind from its file
 * extension, and checks font bytes before wrapping them in an asset. For load methods and kinds,
 * the name function indexes a table by enumerator value and the parse function searches the same
 * table, so a printed name parses back to its value. Printing an out-of-range value gives a
 * default name, while parsing unknown text gives an empty optional.
 */
#include "platform/assets/AssetTypes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace assets {

namespace {

// Each position is the enumerator's value, so the order must follow LoadMethod.
constexpr std::array<std::string_view, 3> kMethodNames = {"Plain", "Offset32", "Stream"};
constexpr std::array<std::string_view, 8> kKindNames = {"Text",     "Bytes",   "Template",  "Scene",
                                                        "Settings", "Texture", "AudioClip", "Font"};

std::string LowerExtension(std::string_view location) {
  size_t slash = location.find_last_of('/');
  size_t dot = location.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/readme" has its dot at 2 and its slash
  // at 4, so it has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(location.substr(dot));
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::string_view StatusName(OperationStatus status) {
  switch (status) {
    case OperationStatus::None:
      return "None";
    case OperationStatus::Processing:
      return "Processing";
    case OperationStatus::Succeed:
      return "Succeed";
    case OperationStatus::Failed:
      return "Failed";
  }
  return "None";
}

std::string_view LoadMethodName(LoadMethod method) {
  auto i = static_cast<size_t>(method);
  return i < kMethodNames.size() ? kMethodNames[i] : "Plain";
}

std::optional<LoadMethod> ParseLoadMethod(std::string_view text) {
  for (size_t i = 0; i < kMethodNames.size(); ++i)
    if (kMethodNames[i] == text) return static_cast<LoadMethod>(i);
  return std::nullopt;
}

std::string_view AssetKindName(AssetKind kind) {
  // A negative value turns into a huge size_t, so one upper bound check covers both ends.
  auto i = static_cast<size_t>(kind);
  return i < kKindNames.size() ? kKindNames[i] : "Text";
}

std::optional<AssetKind> ParseAssetKind(std::string_view text) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == text) return static_cast<AssetKind>(i);
  return std::nullopt;
}

AssetKind AssetKindFromLocation(std::string_view location) {
  std::string ext = LowerExtension(location);
  if (ext == ".bytes") return AssetKind::Bytes;
  if (ext == ".template") return AssetKind::Template;
  if (ext == ".scene") return AssetKind::Scene;
  if (ext == ".settings") return AssetKind::Settings;
  if (ext == ".png") return AssetKind::Texture;
  if (ext == ".wav") return AssetKind::AudioClip;
  if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") return AssetKind::Font;
  return AssetKind::Text;
}

engine::Result<std::shared_ptr<FontAsset>> FontAsset::Decode(std::vector<uint8_t> bytes) {
  static constexpr std::array<std::array<uint8_t, 4>, 4> kTags = {
      {{0x00, 0x01, 0x00, 0x00}, {'t', 'r', 'u', 'e'}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}}};
  bool known = false;
  // The length is tested first because std::equal reads four bytes from the start regardless of
  // the vector's size.
  if (bytes.size() >= 4)
    for (const auto& tag : kTags)
      known = known || std::equal(tag.begin(), tag.end(), bytes.begin());
  if (!known) return engine::Fail("Invalid Font : not a TrueType or OpenType file");
  return std::make_shared<FontAsset>(std::move(bytes));
}

}  // namespace assets
