/*
 * Reads a scrambled file through an inner file stream and unscrambles each chunk in the caller's
 * buffer. The constructors either open the file or throw, so the other methods use it without a
 * null check. Those taking a mode check their arguments first.
 */
#include "startup/BundleStream.h"

#include <string>

#include "core/BoxKorvoDll.h"
#include "core/Exceptions.h"

namespace korvo {
namespace {

// Gives null for a value outside the enumeration, which CheckReadOnly uses as its range test.
const char* ModeName(FileMode mode) {
  switch (mode) {
    case FileMode::CreateNew:
      return "CreateNew";
    case FileMode::Create:
      return "Create";
    case FileMode::Open:
      return "Open";
    case FileMode::OpenOrCreate:
      return "OpenOrCreate";
    case FileMode::Truncate:
      return "Truncate";
    case FileMode::Append:
      return "Append";
  }
  return nullptr;
}

[[noreturn]] void Refuse(const char* argument, const std::string& why) {
  throw ArgumentOutOfRange(std::string("BundleStream: argument \"") + argument + "\" " + why);
}

void CheckReadOnly(FileMode mode, FileAccess access, FileShare sharing) {
  const char* name = ModeName(mode);
  if (!name) Refuse("mode", "out of range: " + std::to_string(static_cast<int32_t>(mode)));
  // OpenOrCreate is refused too: it would create an empty file that no bundle could be.
  if (mode != FileMode::Open)
    Refuse("mode", std::string(name) + " is not supported: the stream only reads existing files");
  const auto rawAccess = static_cast<int32_t>(access);
  if (rawAccess < 1 || rawAccess > 3)
    Refuse("access", "out of range: " + std::to_string(rawAccess));
  if (access != FileAccess::Read)
    Refuse("access", std::string(access == FileAccess::Write ? "Write" : "ReadWrite") +
                         " is not supported: the stream only reads");
  const auto rawShare = static_cast<int32_t>(sharing);
  // The allowed bits add up to 23, so 20 (Delete with Inheritable) passes while 8 is refused.
  if ((rawShare & ~(3 | 4 | 16)) != 0)
    Refuse("sharing", "out of range: " + std::to_string(rawShare));
}

}  // namespace

BundleStream::BundleStream(const std::filesystem::path& path) {
  auto file = assets::FileReadStream::Open(path);
  if (!file) throw FileNotFound(file.error());
  file_ = std::move(file).value();
}

BundleStream::BundleStream(const std::filesystem::path& path, FileMode mode)
    : BundleStream(path, mode, FileAccess::Read, FileShare::Read) {}

BundleStream::BundleStream(const std::filesystem::path& path, FileMode mode, FileAccess access,
                           FileShare sharing) {
  CheckReadOnly(mode, access, sharing);
  auto file = assets::FileReadStream::Open(path);
  if (!file) throw FileNotFound(file.error());
  file_ = std::move(file).value();
}

engine::Result<size_t> BundleStream::Read(uint8_t* buffer, size_t count) {
  // Taken before the read, which moves the position on: 4096 bytes read from position 100 must be
  // unscrambled from 100, not from 4196.
  const uint64_t position = file_->Position();
  engine::Result<size_t> n = file_->Read(buffer, count);
  // A short read unscrambles only the bytes that arrived and leaves the rest of the buffer alone;
  // an error or the end of the file passes through unchanged.
  if (n && n.value() > 0) {
    // Only len mod 10 and pos mod 10 select the table entry, so the chunk primitive gives the
    // same bytes as the per-byte one with len and pos reduced mod 10000.
    BoxKorvoDll::DecryptResChunk(buffer, n.value(), file_->Length(), position);
  }
  return n;
}

}  // namespace korvo
