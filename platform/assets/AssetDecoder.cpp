#include "platform/assets/AssetDecoder.h"

#include <nlohmann/json.hpp>

#include "platform/assets/AssetTypes.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Document.h"

namespace assets {

namespace {

engine::Result<std::shared_ptr<Asset>> DecodeDocument(AssetKind kind,
                                                      const std::vector<uint8_t>& bytes) {
  auto doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return engine::Fail("Invalid " + std::string(AssetKindName(kind)) +
                        " document : not a JSON object");
  if (!engine::WithinDocumentDepth(doc))
    return engine::Fail("Invalid " + std::string(AssetKindName(kind)) +
                        " document : nested deeper than " +
                        std::to_string(engine::kMaxDocumentDepth));
  switch (kind) {
    case AssetKind::Template:
      return std::shared_ptr<Asset>(
          std::make_shared<TemplateAsset>(kind, std::move(doc), bytes.size()));
    case AssetKind::Scene:
      return std::shared_ptr<Asset>(
          std::make_shared<SceneAsset>(kind, std::move(doc), bytes.size()));
    default:
      return std::shared_ptr<Asset>(
          std::make_shared<SettingsAsset>(kind, std::move(doc), bytes.size()));
  }
}

// A decoder's result as an asset.
template <typename T>
engine::Result<std::shared_ptr<Asset>> AsAsset(engine::Result<std::shared_ptr<T>> decoded) {
  if (!decoded) return engine::Fail(decoded.error());
  return std::shared_ptr<Asset>(std::move(decoded).value());
}

}  // namespace

engine::Result<std::shared_ptr<Asset>> DecodeAsset(AssetKind kind, std::string_view location,
                                                   std::vector<uint8_t> bytes,
                                                   const DecodeLimits& limits) {
  engine::Result<std::shared_ptr<Asset>> asset =
      engine::Fail("Unknown asset kind " + std::to_string(static_cast<int>(kind)));
  switch (kind) {
    case AssetKind::Text:
    case AssetKind::Bytes:
      asset = std::shared_ptr<Asset>(std::make_shared<TextAsset>(kind, std::move(bytes)));
      break;
    case AssetKind::Template:
    case AssetKind::Scene:
    case AssetKind::Settings:
      asset = DecodeDocument(kind, bytes);
      break;
    case AssetKind::Texture:
      asset = AsAsset(Texture2D::DecodePng(bytes, limits.maxTextureBytes));
      break;
    case AssetKind::AudioClip:
      asset = AsAsset(AudioClip::DecodeWav(bytes));
      break;
    case AssetKind::Font:
      asset = AsAsset(FontAsset::Decode(std::move(bytes)));
      break;
  }
  if (asset) asset.value()->SetLocation(std::string(location));
  return asset;
}

}  // namespace assets
