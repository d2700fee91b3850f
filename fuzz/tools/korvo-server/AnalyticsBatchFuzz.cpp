// One analytics batch body as the receiver takes it: answered 200, 400 or 413, and what it
// records is a batch that reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/korvo-server/AnalyticsReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvo::devserver::AnalyticsReceiver receiver;
  const std::string body(reinterpret_cast<const char*>(data), size);
  const auto answer = receiver.Handle(body);
  if (answer.status != 200 && answer.status != 400 && answer.status != 413) std::abort();
  if ((answer.status == 200) != (receiver.Batches().size() == 1)) std::abort();
  for (const auto& event : receiver.Events())
    if (!event.contains("event_id")) std::abort();
  return 0;
}
