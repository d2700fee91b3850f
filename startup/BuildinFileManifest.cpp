/*
 * Turns the JSON text of a named resource into a list of file names: LoadResource fetches the text
 * and Parse checks it, giving an empty optional and a reason on failure.
 */
#include "startup/BuildinFileManifest.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Console.h"
#include "platform/engine/Resources.h"

namespace korvo {

std::optional<BuildinFileManifest> BuildinFileManifest::Parse(std::string_view json,
                                                              std::string* error) {
  auto fail = [&](std::string why) -> std::optional<BuildinFileManifest> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // With exceptions turned off, malformed text comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded()) return fail("not JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  BuildinFileManifest out;
  auto it = doc.find("BuildinFiles");
  // A missing or null list gives a valid, empty manifest, not an error.
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_array()) return fail("\"BuildinFiles\" is not a list");
  for (const auto& name : *it) {
    if (!name.is_string()) return fail("\"BuildinFiles\" holds a value that is not a string");
    out.BuildinFiles.push_back(name.get<std::string>());
  }
  return out;
}

std::optional<BuildinFileManifest> BuildinFileManifest::LoadResource() {
  auto text = engine::Resources::ReadText(ResourceName);
  // Absent text returns without a log line, unlike text that fails to parse.
  if (!text) return std::nullopt;
  std::string error;
  auto manifest = Parse(*text, &error);
  if (!manifest) {
    engine::Console::Error(std::string("BuildinFileManifest unreadable: ") + error);
  }
  return manifest;
}

}  // namespace korvo
