#pragma once
// Authored JSON documents: object templates, scenes and settings assets. The engine turns them into
// objects through its type registry; the asset system only parses and keeps them.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/assets/AssetTypes.h"

namespace assets {

class DocumentAsset : public Asset {
 public:
  DocumentAsset(AssetKind kind, nlohmann::ordered_json document, uint64_t sourceSize)
      : kind_(kind), document_(std::move(document)), sourceSize_(sourceSize) {}

  AssetKind Kind() const override { return kind_; }
  uint64_t ByteSize() const override { return sourceSize_; }
  const nlohmann::ordered_json& Document() const { return document_; }

 private:
  AssetKind kind_;
  nlohmann::ordered_json document_;
  uint64_t sourceSize_;
};

class TemplateAsset : public DocumentAsset {
 public:
  using DocumentAsset::DocumentAsset;
  static bool AcceptsKind(AssetKind k) { return k == AssetKind::Template; }
};

class SceneAsset : public DocumentAsset {
 public:
  using DocumentAsset::DocumentAsset;
  static bool AcceptsKind(AssetKind k) { return k == AssetKind::Scene; }
};

class SettingsAsset : public DocumentAsset {
 public:
  using DocumentAsset::DocumentAsset;
  static bool AcceptsKind(AssetKind k) { return k == AssetKind::Settings; }
};

}  // namespace assets
