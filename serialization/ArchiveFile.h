#pragma once
// File operations of the archives: load a whole regular file, and put a buffer into a file
// either as a new file or appended. A failed write leaves no partial bytes behind: a new file
// is removed again, an appended file is cut back to its old length.

#include <cstdint>
#include <string>

#include "serialization/SerializeType.h"

namespace korvo::archive_file {

// The whole content of `path` when it is a regular file; null when there is none. Throws
// korvo::FileNotFound when the file exists but cannot be read.
ByteArray LoadIfExists(const std::string& path);

enum class WriteMode { CreateNew, Append };

// Writes `size` bytes. CreateNew deletes any existing file first and creates it even for 0
// bytes. False with `error` set on failure.
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size, WriteMode mode,
                std::string& error);

}  // namespace korvo::archive_file
