// The first byte picks the read size the rest is cut into; the reader must take every byte or
// end, hand out no message over its limit, and give the same answer for good once it has ended.
// Whole reads and cut reads must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/net/WebSocketFrames.h"

namespace {

using net::detail::FrameReader;
constexpr size_t kMaxMessage = 4096;

struct Trace {
  std::vector<int> kinds;
  std::vector<std::vector<uint8_t>> messages;
  uint16_t code = 0;
};

Trace Read(std::span<const uint8_t> bytes, size_t chunk) {
  FrameReader reader(kMaxMessage);
  Trace t;
  while (!bytes.empty()) {
    std::span<const uint8_t> input = bytes.first(std::min(chunk, bytes.size()));
    const size_t given = input.size();
    for (;;) {
      const size_t before = input.size();
      const FrameReader::Kind kind = reader.Next(input);
      if (kind == FrameReader::Kind::NeedMore) {
        if (!input.empty()) std::abort();  // NeedMore takes every byte given
        break;
      }
      if (kind == FrameReader::Kind::Close || kind == FrameReader::Kind::Fail) {
        t.kinds.push_back(static_cast<int>(kind));
        t.code = kind == FrameReader::Kind::Close ? reader.closeCode() : reader.failCode();
        std::span<const uint8_t> more = bytes;
        if (reader.Next(more) != kind) std::abort();  // ended for good
        return t;
      }
      if (input.size() == before && kind != FrameReader::Kind::Message) std::abort();
      t.kinds.push_back(static_cast<int>(kind));
      if (kind == FrameReader::Kind::Message) {
        std::vector<uint8_t> m = reader.TakeMessage();
        if (m.size() > kMaxMessage) std::abort();
        t.messages.push_back(std::move(m));
      }
      if (input.empty()) break;
    }
    bytes = bytes.subspan(given);
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t chunk = 1 + data[0] % 17;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const Trace whole = Read(bytes, bytes.size() + 1);
  const Trace cut = Read(bytes, chunk);
  if (whole.kinds != cut.kinds || whole.messages != cut.messages || whole.code != cut.code)
    std::abort();
  return 0;
}
