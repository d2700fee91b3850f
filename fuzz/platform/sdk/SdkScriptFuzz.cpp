// The publisher SDK stand-in's script text: read whole or refused with a reason; a script that
// is read prints its game steps again without trouble.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/sdk/SdkScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const engine::Result<sdk::Script> script = sdk::Script::ParseText(text);
  if (!script) {
    if (script.error().empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (!script.value().game.is_array()) std::abort();
  (void)script.value().game.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return 0;
}
