/*
 * Copies the values of a JSON settings object into an existing component through the setters
 * registered for its type. The checks that can return a failure run before the first setter, so a
 * failed call leaves the target untouched, while a problem with a single field only logs a warning
 * and the loop goes on.
 */
#include "platform/assets/SettingsObject.h"

#include "platform/engine/Console.h"

namespace assets {

engine::Result<void> ApplySettingsDocument(const engine::TypeInfo& type, engine::Component& target,
                                           const nlohmann::ordered_json& document) {
  auto fail = [](std::string why) { return engine::Fail(std::move(why)); };
  if (!document.is_object()) return fail("The settings document is not a JSON object.");
  // Without a "type" key the document itself is the field map, so a lone "fields" key would be
  // looked up as a field name.
  const nlohmann::ordered_json* fields = &document;
  if (auto t = document.find("type"); t != document.end()) {
    if (!t->is_string() || t->get<std::string>() != type.name)
      return fail("The settings document is of type " + t->dump() + ", not " + type.name + ".");
    // Static because `fields` still points at it after this block; a missing or null "fields"
    // applies nothing and succeeds.
    static const nlohmann::ordered_json kNoFields = nlohmann::ordered_json::object();
    auto f = document.find("fields");
    fields = f == document.end() || f->is_null() ? &kNoFields : &*f;
    if (!fields->is_object())
      return fail("The settings fields of " + type.name + " are not an object.");
  }
  for (const auto& [name, value] : fields->items()) {
    const engine::FieldInfo* field = engine::TypeRegistry::FindField(type, name);
    if (!field) {
      engine::Console::Warning("Settings " + type.name + ": unknown field \"" + name + "\"");
    } else if (field->isReference || !field->set) {
      engine::Console::Warning("Settings " + type.name + ": field \"" + name +
                               "\" is a reference and is skipped");
    } else if (!field->set(target, value)) {
      engine::Console::Warning("Settings " + type.name + ": bad value for field \"" + name + "\"");
    }
  }
  return {};
}

}  // namespace assets
