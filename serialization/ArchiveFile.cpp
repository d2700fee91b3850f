/*
 * Moves whole byte buffers between memory and disk with POSIX calls, repeating a read or write
 * that a signal interrupted. Loading tells a missing file, returned as null, from an unreadable
 * one, which throws; writing reports failure through its result and a text. The texts come from
 * errno, so each is built before another system call can change it.
 */
#include "serialization/ArchiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Exceptions.h"

namespace korvo::archive_file {
namespace {

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  // write may take fewer bytes than asked: if 6 of 10 go out, the next round sends the remaining
  // 4.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ByteArray LoadIfExists(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileNotFound(ErrnoText("Cannot open", path));
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string error = ErrnoText("Cannot read", path);
      ::close(fd);
      throw FileNotFound(error);
    }
    // An empty regular file ends here at once and gives an empty array, not null.
    if (n == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size, WriteMode mode,
                std::string& error) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
  // Unlinking leaves a process that still has the old file open with its old content. A file that
  // does not exist is no error.
  if (mode == WriteMode::CreateNew && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = ErrnoText("Cannot delete", path);
    return false;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    error = ErrnoText("Cannot open", path);
    return false;
  }
  off_t start = 0;
  if (mode == WriteMode::Append) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) start = st.st_size;
  }
  bool ok = WriteAll(fd, data, size);
  if (!ok) error = ErrnoText("Cannot write", path);
  // close can report a delayed write error, so it counts as a failed write; an earlier error text
  // is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = ErrnoText("Cannot write", path);
  }
  if (!ok) {
    // Take the partial bytes back, so a retry writes them exactly once.
    if (mode == WriteMode::Append) {
      if (::truncate(path.c_str(), start) != 0) error += " (and cannot cut it back)";
    } else {
      ::unlink(path.c_str());
    }
  }
  return ok;
}

}  // namespace korvo::archive_file
