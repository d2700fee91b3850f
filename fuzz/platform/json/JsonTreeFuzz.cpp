// Reads the input with both JSON readers: they must agree on the status and, for a document,
// on its values; every lookup on the tree stays inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json/Parse.h"
#include "platform/json/Tree.h"

namespace {

void Walk(const json::Node& node, int depth) {
  if (depth > 600) return;
  for (size_t i = 0; i < node.Count() + 1; ++i) {
    if (node.IsObject()) {
      const std::string key = node.KeyAt(i);
      if (i < node.Count() && node[key].IsAbsent()) std::abort();
      Walk(node.ValueAt(i), depth + 1);
    } else {
      Walk(node[i], depth + 1);
    }
  }
  (void)node.Text();
  (void)node.AsInt64();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const json::ParseResult tree = json::ParseTree(text);
  const json::ParseResult lib = json::Parse(text);
  if (tree.status != lib.status) std::abort();
  if (tree.Ok()) {
    Walk(tree.root, 0);
    if (tree.root.Dump() != lib.root.Dump()) std::abort();
  }
  return 0;
}
