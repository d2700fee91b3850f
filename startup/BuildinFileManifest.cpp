/*
 * Turns JSON text into a list of file names. LoadResource fetches the text and passes it to Parse,
 * which reports failures as a result that LoadResource logs.
 */
#include "startup/BuildinFileManifest.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Console.h"
#include "platform/engine/Resources.h"

namespace korvo {

engine::Result<BuildinFileManifest> BuildinFileManifest::Parse(std::string_view json) {
  // The false turns off exceptions: a syntax error gives a discarded value, tested next.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded()) return engine::Fail("not JSON");
  if (!doc.is_object()) return engine::Fail("not a JSON object");
  BuildinFileManifest out;
  auto it = doc.find("BuildinFiles");
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_array()) return engine::Fail("\"BuildinFiles\" is not a list");
  for (const auto& name : *it) {
    // One wrong entry fails the whole document, so a caller never gets a partial list.
    if (!name.is_string())
      return engine::Fail("\"BuildinFiles\" holds a value that is not a string");
    out.BuildinFiles.push_back(name.get<std::string>());
  }
  return out;
}

std::optional<BuildinFileManifest> BuildinFileManifest::LoadResource() {
  auto text = engine::Resources::ReadText(ResourceName);
  if (!text) return std::nullopt;
  engine::Result<BuildinFileManifest> manifest = Parse(*text);
  if (!manifest) {
    engine::Console::Error("BuildinFileManifest unreadable: " + manifest.error());
    return std::nullopt;
  }
  return std::move(manifest).value();
}

}  // namespace korvo
