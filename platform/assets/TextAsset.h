#pragma once
// Text and binary data assets: the file's bytes, readable as UTF-8 text too.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace assets {

class TextAsset : public Asset {
 public:
  TextAsset(AssetKind kind, std::vector<uint8_t> bytes) : kind_(kind), bytes_(std::move(bytes)) {}

  static bool AcceptsKind(AssetKind k) { return k == AssetKind::Text || k == AssetKind::Bytes; }
  AssetKind Kind() const override { return kind_; }
  uint64_t ByteSize() const override { return bytes_.size(); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  AssetKind kind_;
  std::vector<uint8_t> bytes_;
};

}  // namespace assets
