// A bundle file's bytes (the content after the load method's decoding): open the index and read
// every entry it accepts.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/BundleFormat.h"
#include "platform/assets/Manifest.h"

namespace {

// Borrows the input instead of copying it, so the bytes must outlive the reader. Both Read and
// Seek keep position_ at or below size_, which stops the subtraction in Read from wrapping.
class MemoryStream : public assets::ReadStream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  engine::Result<size_t> Read(uint8_t* buffer, size_t count) override {
    // With size_ 10 and position_ 8, a request for 5 yields 2, and the next one yields 0.
    size_t n = std::min(count, size_ - position_);
    if (n) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
  }
  bool Seek(uint64_t position) override {
    // Checked before the narrowing cast; seeking exactly to the end is allowed.
    if (position > size_) return false;
    position_ = static_cast<size_t>(position);
    return true;
  }
  uint64_t Position() const override { return position_; }
  uint64_t Length() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto opened = assets::BundleReader::Open(std::make_unique<MemoryStream>(data, size));
  if (!opened) {
    if (opened.error().empty()) std::abort();
    return 0;
  }
  assets::BundleReader& reader = *opened.value();
  std::vector<uint8_t> bytes;
  for (const assets::BundleEntry& e : reader.Entries()) {
    // Compares addresses, so two entries sharing a location would abort too.
    if (!assets::IsSafeLocation(e.location) || reader.Find(e.location) != &e) std::abort();
    // The buffer is reused, so the size check also catches leftovers from a longer entry.
    if (!reader.ReadEntry(e, bytes) || bytes.size() != e.size) std::abort();
  }
  return 0;
}
