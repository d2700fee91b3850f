/*
 * Picks a decoder by asset kind and stamps the result with its location. The three JSON kinds
 * share DecodeDocument, which validates once and then wraps the tree in the class for its kind;
 * the other kinds go to their own classes. Failure travels as a null pointer, with the reason in
 * the caller's error string.
 */
#include "platform/assets/AssetDecoder.h"

#include <nlohmann/json.hpp>

#include "platform/assets/AssetTypes.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Document.h"

namespace assets {

namespace {

std::shared_ptr<Asset> DecodeDocument(AssetKind kind, const std::vector<uint8_t>& bytes,
                                      std::string* error) {
  // The final false turns parse exceptions off, so malformed text comes back as a discarded value,
  // tested next.
  auto doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error)
      *error = "Invalid " + std::string(AssetKindName(kind)) + " document : not a JSON object";
    return nullptr;
  }
  // Checked before an asset takes the tree, so no document object exists that is too deep to
  // recurse through.
  if (!engine::WithinDocumentDepth(doc)) {
    if (error)
      *error = "Invalid " + std::string(AssetKindName(kind)) + " document : nested deeper than " +
               std::to_string(engine::kMaxDocumentDepth);
    return nullptr;
  }
  switch (kind) {
    case AssetKind::Template:
      // The size recorded is that of the file's bytes, not of the parsed tree.
      return std::make_shared<TemplateAsset>(kind, std::move(doc), bytes.size());
    case AssetKind::Scene:
      return std::make_shared<SceneAsset>(kind, std::move(doc), bytes.size());
    default:
      return std::make_shared<SettingsAsset>(kind, std::move(doc), bytes.size());
  }
}

}  // namespace

std::shared_ptr<Asset> DecodeAsset(AssetKind kind, std::string_view location,
                                   std::vector<uint8_t> bytes, std::string* error,
                                   const DecodeLimits& limits) {
  std::shared_ptr<Asset> asset;
  switch (kind) {
    case AssetKind::Text:
    case AssetKind::Bytes:
      asset = std::make_shared<TextAsset>(kind, std::move(bytes));
      break;
    case AssetKind::Template:
    case AssetKind::Scene:
    case AssetKind::Settings:
      asset = DecodeDocument(kind, bytes, error);
      break;
    case AssetKind::Texture:
      asset = Texture2D::DecodePng(bytes, error, limits.maxTextureBytes);
      break;
    case AssetKind::AudioClip:
      asset = AudioClip::DecodeWav(bytes, error);
      break;
    case AssetKind::Font:
      asset = FontAsset::Decode(std::move(bytes), error);
      break;
  }
  // A failed decode leaves asset null, so it must be tested before the location is set.
  if (asset) asset->SetLocation(std::string(location));
  return asset;
}

}  // namespace assets
