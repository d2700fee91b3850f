// Object and scene documents (templates, scenes) from packages: parse, build, resolve references,
// then tear down. Two registered component types give field values and references somewhere to go.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Document.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"

namespace {

enum class Mode { Off, On, Auto };

struct Label : engine::Component {
  std::string Text;
  int Size = 12;
  float Alpha = 1;
  Mode Kind = Mode::Off;
  engine::Color Tint;
  std::vector<int> Steps;
};

struct Panel : engine::Component {
  engine::Ref<Label> Title;
  engine::Ref<engine::SceneObject> Body;
  engine::Ref<engine::Transform> Anchor;
  std::vector<engine::Ref<Label>> All;
};

void Register() {
  engine::TypeRegistry::Register<Label>("Label")
      .Field("Text", &Label::Text)
      .Field("Size", &Label::Size)
      .Field("Alpha", &Label::Alpha)
      .Field("Kind", &Label::Kind)
      .Field("Tint", &Label::Tint)
      .Field("Steps", &Label::Steps);
  engine::TypeRegistry::Register<Panel>("Panel")
      .Field("Title", &Panel::Title)
      .Field("Body", &Panel::Body)
      .Field("Anchor", &Panel::Anchor)
      .Field("All", &Panel::All);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Context context;  // a fresh world per input
  engine::Console::SetStderrEnabled(false);
  Register();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto tmpl = engine::Template::Parse(text, "fuzz")) {
    if (engine::SceneObject* made = engine::Instantiate(tmpl.value())) {
      engine::Instantiate(*made);  // the copy path walks the built tree
    }
    // The same document as a scene: {"name": ..., "objects": [...]}.
    engine::SceneManager::LoadScene(tmpl.value().document(), engine::LoadMode::Additive);
  }
  return 0;
}
