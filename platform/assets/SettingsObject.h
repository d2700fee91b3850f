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

// Checks the document against `type` and applies its fields to `target`; a failure when the
// document is not an object or names another type.
engine::Result<void> ApplySettingsDocument(const engine::TypeInfo& type, engine::Component& target,
                                           const nlohmann::ordered_json& document);

template <class T>
engine::Result<std::unique_ptr<T>> LoadSettingsObject(const nlohmann::ordered_json& document) {
  static_assert(std::is_base_of_v<engine::Component, T>);
  const engine::TypeInfo* type = engine::TypeRegistry::Find<T>();
  if (!type) return engine::Fail("The settings type is not registered.");
  auto object = std::make_unique<T>();
  if (auto applied = ApplySettingsDocument(*type, *object, document); !applied)
    return engine::Fail(applied.error());
  return object;
}

template <class T>
engine::Result<std::unique_ptr<T>> LoadSettingsObject(std::string_view text) {
  auto document = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) return engine::Fail("The settings document is not JSON.");
  if (!engine::WithinDocumentDepth(document))
    return engine::Fail("The settings document nests too deep.");
  return LoadSettingsObject<T>(document);
}

template <class T>
engine::Result<std::unique_ptr<T>> LoadSettingsObject(const SettingsAsset& asset) {
  return LoadSettingsObject<T>(asset.Document());
}

}  // namespace assets
