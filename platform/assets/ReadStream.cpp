/*
 * Reads bytes from a disk file, directly, past a leading offset or through a memory buffer, behind
 * one stream interface. The offset and buffered streams own an inner stream and pass requests on
 * to it, so they can be stacked. A read that yields zero bytes for a nonzero count means end of
 * data, and ReadExact relies on that to tell a short stream from a failed one.
 */
#include "platform/assets/ReadStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace assets {

engine::Result<void> ReadStream::ReadExact(uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    engine::Result<size_t> n = Read(buffer + done, count - done);
    if (!n) return engine::Fail("Read error : " + n.error());
    // Without this check a stream at its end would keep the loop running forever.
    if (n.value() == 0) return engine::Fail("Unexpected end of data");
    done += n.value();
  }
  return {};
}

engine::Result<std::unique_ptr<FileReadStream>> FileReadStream::Open(
    const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return engine::Fail("Cannot open file : " + path.string() + " (" + std::strerror(errno) + ")");
  std::error_code ec;
  uint64_t length = std::filesystem::file_size(path, ec);
  if (ec) {
    // No stream object owns the handle yet, so it must be closed here.
    std::fclose(f);
    return engine::Fail("Cannot open file : " + path.string());
  }
  return std::unique_ptr<FileReadStream>(new FileReadStream(f, length, path.string()));
}

FileReadStream::~FileReadStream() {
  std::fclose(file_);
}

engine::Result<size_t> FileReadStream::Read(uint8_t* buffer, size_t count) {
  if (count == 0) return size_t{0};
  size_t n = std::fread(buffer, 1, count, file_);
  if (n < count && std::ferror(file_)) {
    // Saved first, because the calls below may overwrite errno.
    const int code = errno;
    std::clearerr(file_);
    // The bytes before the error are dropped: back to where this read started, so the position
    // stays the file's and a retry reads them again.
    fseeko(file_, static_cast<off_t>(position_), SEEK_SET);
    return engine::Fail("read failed : " + path_ + " (" + std::strerror(code) + ")");
  }
  position_ += n;
  return n;
}

bool FileReadStream::Seek(uint64_t position) {
  // The end itself is a valid target; the second test keeps the cast to a signed offset from
  // overflowing.
  if (position > length_ || position > static_cast<uint64_t>(INT64_MAX)) return false;
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  position_ = position;
  return true;
}

OffsetReadStream::OffsetReadStream(std::unique_ptr<ReadStream> inner, uint64_t offset)
    : inner_(std::move(inner)), offset_(offset) {
  // With offset 32 in a 100-byte file, Length is 68 and Seek(10) moves the inner stream to 42.
  valid_ = offset_ <= inner_->Length() && inner_->Seek(offset_);
}

engine::Result<size_t> OffsetReadStream::Read(uint8_t* buffer, size_t count) {
  if (!valid_) return engine::Fail("offset lies beyond the end of the file");
  return inner_->Read(buffer, count);
}

bool OffsetReadStream::Seek(uint64_t position) {
  if (!valid_ || position > Length()) return false;
  return inner_->Seek(offset_ + position);
}

uint64_t OffsetReadStream::Position() const {
  return valid_ ? inner_->Position() - offset_ : 0;
}

uint64_t OffsetReadStream::Length() const {
  return valid_ ? inner_->Length() - offset_ : 0;
}

// At least one byte, since a refill into an empty buffer would look like end of data.
BufferedReadStream::BufferedReadStream(std::unique_ptr<ReadStream> inner, size_t bufferSize)
    : inner_(std::move(inner)), buffer_(std::max<size_t>(bufferSize, 1)) {
  position_ = inner_->Position();
  bufferStart_ = position_;
}

// With a 4-byte buffer, reading 6 bytes from 0 copies 4, refills at 4 and copies 2.
engine::Result<size_t> BufferedReadStream::Read(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferFill_) {
      // Refill from the current position.
      if (inner_->Position() != position_ && !inner_->Seek(position_))
        return engine::Fail("cannot seek to " + std::to_string(position_));
      bufferStart_ = position_;
      engine::Result<size_t> n = inner_->Read(buffer_.data(), buffer_.size());
      if (!n) {
        // The start has already moved, so keeping the old fill would serve stale bytes as if they
        // belonged here.
        bufferFill_ = 0;
        return n;
      }
      bufferFill_ = n.value();
      if (bufferFill_ == 0) break;
    }
    size_t at = static_cast<size_t>(position_ - bufferStart_);
    size_t take = std::min(count - done, bufferFill_ - at);
    std::memcpy(out + done, buffer_.data() + at, take);
    done += take;
    position_ += take;
  }
  return done;
}

// Moves only the logical position; the inner stream follows at the next refill, so a seek inside
// the buffered range costs no read.
bool BufferedReadStream::Seek(uint64_t position) {
  if (position > inner_->Length()) return false;
  position_ = position;
  return true;
}

}  // namespace assets
