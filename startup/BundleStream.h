#pragma once
// A bundle file scrambled as a whole with the resources table, read back plain. Every byte is
// unscrambled from the file's length and its absolute position, so any read size and any seek
// give the same bytes as unscrambling the whole file at once. Read is the stream's only read
// entry (ReadExact goes through it); seeking, position and length are the file's.
//
// Keeps no state beyond its own file, so the asset system may read it from any thread (one
// reader at a time per stream).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/assets/ReadStream.h"

namespace korvo {

// How a file stream opens its file, what it may do with it, and what others may do meanwhile
// (the values of the class library's file stream).
enum class FileMode : int32_t {
  CreateNew = 1,
  Create = 2,
  Open = 3,
  OpenOrCreate = 4,
  Truncate = 5,
  Append = 6,
};
enum class FileAccess : int32_t { Read = 1, Write = 2, ReadWrite = 3 };
// Flags; Delete (4) and Inheritable (16) may be added to the others.
enum class FileShare : int32_t { None = 0, Read = 1, Write = 2, ReadWrite = 3, Delete = 4 };

class BundleStream : public assets::ReadStream {
 public:
  // Where the bundle's data starts in a file loaded with an offset.
  static constexpr uint64_t OFFSET = 32;

  // Opens an existing file for reading; throws korvo::FileNotFound with the file error when it
  // cannot be opened.
  explicit BundleStream(const std::filesystem::path& path);
  // The stream only reads existing files: FileMode::Open with FileAccess::Read (the default
  // access) is accepted; every mode or access that would create, truncate, append or write
  // throws korvo::ArgumentOutOfRange naming the argument, before the file is touched, as does
  // a value outside its enumeration. Any valid sharing is accepted: this stream never writes,
  // and the file system here enforces no sharing.
  BundleStream(const std::filesystem::path& path, FileMode mode);
  BundleStream(const std::filesystem::path& path, FileMode mode, FileAccess access,
               FileShare sharing);

  // The number of bytes read, or the file stream's error.
  engine::Result<size_t> Read(uint8_t* buffer, size_t count) override;
  // The form with a target offset: reads into buffer[offset, offset + count).
  engine::Result<size_t> Read(uint8_t* buffer, size_t offset, size_t count) {
    return Read(buffer + offset, count);
  }
  bool Seek(uint64_t position) override { return file_->Seek(position); }
  uint64_t Position() const override { return file_->Position(); }
  uint64_t Length() const override { return file_->Length(); }

 private:
  std::unique_ptr<assets::FileReadStream> file_;
};

}  // namespace korvo
