#pragma once
// Seekable byte streams through which bundle and raw files are read. Decryption services hand out
// their own streams (unscrambling as they read); the asset system wraps them as it needs.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Result.h"

namespace assets {

class ReadStream {
 public:
  virtual ~ReadStream() = default;
  // Reads up to `count` bytes at the current position: the number read (0 at the end), or why
  // nothing could be read. A success carries no text, so a read allocates nothing.
  virtual engine::Result<size_t> Read(uint8_t* buffer, size_t count) = 0;
  // Moves to an absolute position; false when it is past the end or the stream cannot seek.
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t Position() const = 0;
  virtual uint64_t Length() const = 0;

  // Reads exactly `count` bytes or fails (short data is an error).
  engine::Result<void> ReadExact(uint8_t* buffer, size_t count);
};

// A read-only file, opened at its start.
class FileReadStream : public ReadStream {
 public:
  static engine::Result<std::unique_ptr<FileReadStream>> Open(const std::filesystem::path& path);
  ~FileReadStream() override;
  FileReadStream(const FileReadStream&) = delete;
  FileReadStream& operator=(const FileReadStream&) = delete;

  engine::Result<size_t> Read(uint8_t* buffer, size_t count) override;
  bool Seek(uint64_t position) override;
  uint64_t Position() const override { return position_; }
  uint64_t Length() const override { return length_; }

 private:
  FileReadStream(std::FILE* file, uint64_t length, std::string path)
      : file_(file), length_(length), path_(std::move(path)) {}
  std::FILE* file_;
  uint64_t length_;
  uint64_t position_ = 0;
  std::string path_;
};

// The tail of another stream from `offset` on, seen as a stream of its own (position 0 = offset).
class OffsetReadStream : public ReadStream {
 public:
  OffsetReadStream(std::unique_ptr<ReadStream> inner, uint64_t offset);
  engine::Result<size_t> Read(uint8_t* buffer, size_t count) override;
  bool Seek(uint64_t position) override;
  uint64_t Position() const override;
  uint64_t Length() const override;

 private:
  std::unique_ptr<ReadStream> inner_;
  uint64_t offset_;
  bool valid_;
};

// Reads the inner stream only in blocks of `bufferSize` bytes, as the decryption services expect.
class BufferedReadStream : public ReadStream {
 public:
  BufferedReadStream(std::unique_ptr<ReadStream> inner, size_t bufferSize);
  engine::Result<size_t> Read(uint8_t* buffer, size_t count) override;
  bool Seek(uint64_t position) override;
  uint64_t Position() const override { return position_; }
  uint64_t Length() const override { return inner_->Length(); }

 private:
  std::unique_ptr<ReadStream> inner_;
  std::vector<uint8_t> buffer_;
  uint64_t bufferStart_ = 0;  // stream position of buffer_[0]
  size_t bufferFill_ = 0;
  uint64_t position_ = 0;
};

}  // namespace assets
