/*
 * Makes a clip from a loaded asset by casting it to the data asset type and taking its bytes.
 */
#include "platform/video/VideoClip.h"

#include "platform/assets/AssetTypes.h"

namespace video {

std::shared_ptr<VideoClip> VideoClip::FromAsset(const assets::Asset& asset) {
  const auto* data = dynamic_cast<const assets::TextAsset*>(&asset);
  if (!data) return nullptr;
  return std::make_shared<VideoClip>(asset.Name(), data->bytes());
}

}  // namespace video
