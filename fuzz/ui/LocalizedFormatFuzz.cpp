// A localized composite format and its arguments: formatting gives a text within the output cap
// or refuses the format and leaves the output alone, never more.
// Input: one byte N (arguments, N mod 8), N arguments as a length byte and that many bytes, then
// the format.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Localization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  std::vector<std::string> args;
  if (at < size) {
    const size_t count = data[at++] % 8;
    for (size_t i = 0; i < count && at < size; ++i) {
      const size_t wanted = data[at++];
      const size_t n = std::min(wanted, size - at);
      args.emplace_back(reinterpret_cast<const char*>(data + at), n);
      at += n;
    }
  }
  const std::string_view format(reinterpret_cast<const char*>(data + at), size - at);
  std::string out = "untouched";
  bool tooLong = false;
  const bool ok = korvo::Localization::FormatComposite(format, args, out, &tooLong);
  if (ok && (tooLong || out.size() > korvo::Localization::kMaxFormatOutput)) std::abort();
  if (!ok && out != "untouched") std::abort();
  return 0;
}
