/*
 * Reads, hashes and replaces whole files, with OpenSSL for MD5 and POSIX calls where flushing
 * matters. The digest functions all end in ToHex, so their results are lower-case and can be
 * compared directly with each other. WriteFileAtomic carries the write path: temporary file,
 * optional flush, rename, then SyncFolder. Callers that write many files without the flush can
 * make them durable together with SyncFileSystemOf.
 */
#include "platform/assets/FileUtil.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

namespace assets {

namespace {

// Lets MdCtx free the context on each return path of Md5OfFile, including the read error.
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

std::string ToHex(const unsigned char* digest, unsigned len) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  // The high half of the byte comes first: 0xAF becomes "af" and 0x05 becomes "05", so leading
  // zeros are kept and an MD5 always has 32 characters.
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Md5Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
  return ToHex(digest, len);
}

Md5Hasher::Md5Hasher() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
}

Md5Hasher::~Md5Hasher() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Md5Hasher::Update(const void* data, size_t size) {
  // An empty chunk is skipped, so data may be null when size is 0.
  if (size > 0) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

std::string Md5Hasher::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  EVP_DigestFinal_ex(ctx, digest, &len);
  // A finalized context accepts no more data until it is initialised again, so this is what allows
  // the next Update.
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  return ToHex(digest, len);
}

engine::Result<std::string> Md5OfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return engine::Fail("Cannot open file : " + path.string());
  }
  MdCtx ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  std::vector<char> buffer(64 * 1024);
  // The last read usually comes up short and sets the fail state, yet its bytes still count. A
  // file of 100000 bytes gives 65536 and then 34464, after which the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize n = in.gcount();
    if (n > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
  }
  // Reaching the end sets eof and fail but not bad, so only a real read error ends up here instead
  // of returning the digest of a partial file.
  if (in.bad()) {
    return engine::Fail("Cannot read file : " + path.string());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  return ToHex(digest, len);
}

engine::Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return engine::Fail("Cannot open file : " + path.string());
  }
  // The stream was opened at its end, so the position is the file size; the seek below goes back
  // to the start before reading.
  std::streamoff size = in.tellg();
  if (size < 0) {
    return engine::Fail("Cannot read file : " + path.string());
  }
  std::vector<uint8_t> out(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size))
    return engine::Fail("Cannot read file : " + path.string());
  return out;
}

engine::Result<std::string> ReadFileText(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return engine::Fail(bytes.error());
  return std::string(bytes.value().begin(), bytes.value().end());
}

engine::Result<void> WriteFileAtomic(const std::filesystem::path& path,
                                     std::span<const uint8_t> bytes, bool durable) {
  std::error_code ec;
  // An error here is not examined: if the folder is still missing, the open below fails and
  // reports it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path temp = path;
  // Appended to the full name, so the temporary sits in the same folder and the rename stays
  // within one file system.
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return engine::Fail("Cannot create file : " + temp.string());
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // write may accept fewer bytes than asked, so the loop continues from done. An interrupted
    // call is retried; any other error, or no progress, ends the loop as a failure.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // The data must reach storage before the rename, or a power loss could leave the new name on
  // incomplete content.
  if (ok && durable && ::fsync(fd) != 0) ok = false;
  // close can report a delayed write error, so its result counts as well.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    std::filesystem::remove(temp, ec);
    return engine::Fail("Cannot write file : " + temp.string());
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return engine::Fail("Cannot rename file to : " + path.string());
  }
  if (durable && path.has_parent_path()) SyncFolder(path.parent_path());
  return {};
}

engine::Result<void> WriteFileAtomic(const std::filesystem::path& path, std::string_view text,
                                     bool durable) {
  return WriteFileAtomic(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      durable);
}

bool SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool SyncFileSystemOf(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::syncfs(fd) == 0;
  // fsync stands on the left of && so that it runs even when syncfs has failed.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  return ok;
}

engine::Result<void> VerifyBytes(std::span<const uint8_t> bytes, uint64_t expectedSize,
                                 std::string_view expectedMd5) {
  // The cheap size comparison comes first, so a truncated file is reported as such without being
  // hashed.
  if (bytes.size() != expectedSize) {
    return engine::Fail("File size mismatch : expected " + std::to_string(expectedSize) + ", got " +
                        std::to_string(bytes.size()));
  }
  std::string md5 = Md5Hex(bytes);
  if (!EqualsIgnoreCase(md5, expectedMd5)) {
    return engine::Fail("File hash mismatch : expected " + std::string(expectedMd5) + ", got " +
                        md5);
  }
  return {};
}

}  // namespace assets
