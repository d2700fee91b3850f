#pragma once
// A video clip: the encoded file's bytes and its name (the file name without folder and
// extension, as assets are named). Nothing is decoded until a player opens it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace assets {
class Asset;
}

namespace video {

class VideoClip {
 public:
  VideoClip(std::string name, std::vector<uint8_t> bytes)
      : name_(std::move(name)),
        bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}

  // A clip of a loaded asset's bytes (an ".mp4" loads as a data asset); nullptr when the asset
  // carries no bytes.
  static std::shared_ptr<VideoClip> FromAsset(const assets::Asset& asset);

  const std::string& name() const { return name_; }
  const std::shared_ptr<const std::vector<uint8_t>>& bytes() const { return bytes_; }

 private:
  std::string name_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace video
