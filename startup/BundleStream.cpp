#include "startup/BundleStream.h"

#include "core/BoxKorvoDll.h"
#include "core/Exceptions.h"

namespace korvo {

BundleStream::BundleStream(const std::filesystem::path& path) {
  std::string error;
  file_ = assets::FileReadStream::Open(path, &error);
  if (!file_) throw FileNotFound(error);
}

int64_t BundleStream::Read(uint8_t* buffer, size_t count) {
  const uint64_t position = file_->Position();
  const int64_t n = file_->Read(buffer, count);
  if (n > 0) {
    // Only len mod 10 and pos mod 10 select the table entry, so the chunk primitive gives the
    // same bytes as the per-byte one with len and pos reduced mod 10000.
    BoxKorvoDll::DecryptResChunk(buffer, static_cast<size_t>(n), file_->Length(), position);
  }
  return n;
}

}  // namespace korvo
