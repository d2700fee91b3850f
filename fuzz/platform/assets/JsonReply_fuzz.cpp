// Damaged JSON replies and documents: the version record and the other HTTP replies go through
// json::Parse and are read field by field; object documents (scenes, templates, settings) go
// through engine::Template::Parse.

#include <string_view>

#include "platform/engine/Document.h"
#include "platform/json/Parse.h"

namespace {

void Walk(const json::Node& node, int depth) {
  if (depth > 8) return;
  (void)node.Text();
  (void)node.AsInt();
  (void)node.AsDouble();
  (void)node.AsBool();
  size_t n = node.Count();
  for (size_t i = 0; i < n && i < 64; ++i) {
    if (node.IsObject()) {
      (void)node.KeyAt(i);
      Walk(node.ValueAt(i), depth + 1);
    } else if (node.IsArray()) {
      Walk(node[i], depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  json::ParseResult result = json::Parse(text);
  if (result.Ok()) {
    // The version record's fields as the boot reads them.
    const json::Node& root = result.root;
    (void)root["cdn"].Text();
    (void)root["version"].Text();
    (void)root["apk"].Text();
    Walk(root, 0);
    (void)root.Dump();
  }
  std::string error;
  auto doc = engine::Template::Parse(text, "fuzz", &error);
  if (doc) (void)doc->document();
  return 0;
}
