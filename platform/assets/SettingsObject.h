#pragma once
// Settings assets as objects: a settings document names a type registered with the engine's
// TypeRegistry and holds its field values,
//   {"type": "BuildinFileManifest", "fields": {"BuildinFiles": ["a.bundle"]}}
// and loads as a new object of that type. A plain object of field values (no "type") is read
// as fields of the requested type. Unknown fields and values of the wrong JSON type are reported
// and skipped (the field keeps its default), as in object documents; reference fields have
// nothing to point at outside an object tree and are skipped too.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/assets/DocumentAsset.h"
#include "platform/engine/Document.h"
#include "platform/engine/TypeRegistry.h"

namespace assets {

// Checks the document against `type` and applies its fields to `target`; false (with `error`)
// when the document is not an object or names another type.
bool ApplySettingsDocument(const engine::TypeInfo& type, engine::Component& target,
                           const nlohmann::ordered_json& document, std::string* error);

template <class T>
std::unique_ptr<T> LoadSettingsObject(const nlohmann::ordered_json& document,
                                      std::string* error = nullptr) {
  static_assert(std::is_base_of_v<engine::Component, T>);
  const engine::TypeInfo* type = engine::TypeRegistry::Find<T>();
  if (!type) {
    if (error) *error = "The settings type is not registered.";
    return nullptr;
  }
  auto object = std::make_unique<T>();
  if (!ApplySettingsDocument(*type, *object, document, error)) return nullptr;
  return object;
}

template <class T>
std::unique_ptr<T> LoadSettingsObject(std::string_view text, std::string* error = nullptr) {
  auto document = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) {
    if (error) *error = "The settings document is not JSON.";
    return nullptr;
  }
  if (!engine::WithinDocumentDepth(document)) {
    if (error) *error = "The settings document nests too deep.";
    return nullptr;
  }
  return LoadSettingsObject<T>(document, error);
}

template <class T>
std::unique_ptr<T> LoadSettingsObject(const SettingsAsset& asset, std::string* error = nullptr) {
  return LoadSettingsObject<T>(asset.Document(), error);
}

}  // namespace assets
