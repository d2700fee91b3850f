// The version record the SDK facade fetches: the reply text goes through the JSON node parser,
// then its "cdn", "version" and "apk" fields are read and the version compared with the app's.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Exceptions.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/json/Parse.h"
#include "startup/UpdateView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Context context;  // a fresh engine per input
  engine::Console::SetStderrEnabled(false);
  json::ParseResult parsed =
      json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.Ok() || !parsed.root.IsObject() || parsed.root.Count() == 0) return 0;
  const json::Node& record = parsed.root;
  std::string cdn = record["cdn"].Text();
  std::string apk = record["apk"].Text();
  try {
    korvo::AppVersionNumber latest = korvo::AppVersionNumber::Parse(record["version"].Text());
    korvo::AppVersionNumber again = korvo::AppVersionNumber::Parse(latest.ToString());
    if (latest.Compare(again) != 0) std::abort();  // the printed form names the same version
    (void)latest.Compare(korvo::AppVersionNumber::Parse("1.0.0"));
  } catch (const korvo::FormatError&) {
  }
  return 0;
}
