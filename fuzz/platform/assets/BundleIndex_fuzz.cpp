// Opens damaged bundle files: the index is read from outside bytes (magic, entry count, payload
// start, locations, offsets and sizes), then every entry's payload is read.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/assets/BundleFormat.h"

namespace {

class MemoryStream : public assets::ReadStream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  int64_t Read(uint8_t* buffer, size_t count) override {
    size_t n = std::min(count, bytes_.size() - static_cast<size_t>(pos_));
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<int64_t>(n);
  }
  bool Seek(uint64_t position) override {
    if (position > bytes_.size()) return false;
    pos_ = position;
    return true;
  }
  uint64_t Position() const override { return pos_; }
  uint64_t Length() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto reader = assets::BundleReader::Open(std::make_unique<MemoryStream>(data, size), &error);
  if (!reader) return 0;
  std::vector<uint8_t> out;
  for (const auto& entry : reader->Entries()) {
    reader->ReadEntry(entry, out, &error);
    reader->Find(entry.location);
  }
  return 0;
}
