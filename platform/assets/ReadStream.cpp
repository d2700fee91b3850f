#include "platform/assets/ReadStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace assets {

engine::Result<void> ReadStream::ReadExact(uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    int64_t n = Read(buffer + done, count - done);
    if (n < 0) return engine::Fail("Read error : " + LastError());
    if (n == 0) return engine::Fail("Unexpected end of data");
    done += static_cast<size_t>(n);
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
    std::fclose(f);
    return engine::Fail("Cannot open file : " + path.string());
  }
  return std::unique_ptr<FileReadStream>(new FileReadStream(f, length, path.string()));
}

FileReadStream::~FileReadStream() {
  std::fclose(file_);
}

int64_t FileReadStream::Read(uint8_t* buffer, size_t count) {
  if (count == 0) return 0;
  size_t n = std::fread(buffer, 1, count, file_);
  if (n < count && std::ferror(file_)) {
    error_ = "read failed : " + path_;
    std::clearerr(file_);
    return -1;
  }
  position_ += n;
  return static_cast<int64_t>(n);
}

bool FileReadStream::Seek(uint64_t position) {
  if (position > length_ || position > static_cast<uint64_t>(INT64_MAX)) return false;
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
    error_ = "seek failed : " + path_;
    return false;
  }
  position_ = position;
  return true;
}

OffsetReadStream::OffsetReadStream(std::unique_ptr<ReadStream> inner, uint64_t offset)
    : inner_(std::move(inner)), offset_(offset) {
  valid_ = offset_ <= inner_->Length() && inner_->Seek(offset_);
}

int64_t OffsetReadStream::Read(uint8_t* buffer, size_t count) {
  if (!valid_) return -1;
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

std::string OffsetReadStream::LastError() const {
  return valid_ ? inner_->LastError() : "offset lies beyond the end of the file";
}

BufferedReadStream::BufferedReadStream(std::unique_ptr<ReadStream> inner, size_t bufferSize)
    : inner_(std::move(inner)), buffer_(std::max<size_t>(bufferSize, 1)) {
  position_ = inner_->Position();
  bufferStart_ = position_;
}

int64_t BufferedReadStream::Read(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferFill_) {
      // Refill from the current position.
      if (inner_->Position() != position_ && !inner_->Seek(position_)) return -1;
      bufferStart_ = position_;
      int64_t n = inner_->Read(buffer_.data(), buffer_.size());
      if (n < 0) {
        bufferFill_ = 0;
        return -1;
      }
      bufferFill_ = static_cast<size_t>(n);
      if (n == 0) break;
    }
    size_t at = static_cast<size_t>(position_ - bufferStart_);
    size_t take = std::min(count - done, bufferFill_ - at);
    std::memcpy(out + done, buffer_.data() + at, take);
    done += take;
    position_ += take;
  }
  return static_cast<int64_t>(done);
}

bool BufferedReadStream::Seek(uint64_t position) {
  if (position > inner_->Length()) return false;
  position_ = position;
  return true;
}

}  // namespace assets
