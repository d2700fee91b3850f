/*
 * Makes, stores and checks Ed25519 signatures of manifest bytes through OpenSSL. To check one,
 * ManifestKey::Load reads the public key, then CheckManifestSignature decodes the signature text
 * with ParseSignatureFile and calls Verify. To make one, SignManifest returns 64 raw bytes, and
 * SignatureFileText writes them in the base64 form that the parser accepts. The signature covers
 * exact bytes, so callers must pass the manifest as stored, not parsed and written again.
 */
#include "platform/assets/ManifestSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <system_error>

#include "platform/assets/FileUtil.h"

namespace assets {

namespace {

// Each character's position is the value Sextet returns for it ('a' is 26, '0' is 52), so the two
// must stay in step.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 64 bytes: 21 full groups and one of a single byte ("xx==").
constexpr size_t kSignatureChars = 88;
// A PEM key is a few hundred bytes; a larger file is not one.
constexpr uintmax_t kMaxKeyFileBytes = 64 * 1024;

// Gives -1 for '=' as well, so padding anywhere but in the last two places is refused.
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
struct CtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};

engine::Result<std::string> ReadKeyFile(const std::filesystem::path& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return engine::Fail("cannot read the key file " + path.string() + " : " + ec.message());
  // Tested before reading, so a path to some huge file is not loaded into memory.
  if (size > kMaxKeyFileBytes)
    return engine::Fail("the key file " + path.string() + " is too large for a PEM key");
  return ReadFileText(path);
}

// The PEM text of a key setting: the text itself, or the file it names.
engine::Result<std::string> KeyText(std::string_view setting) {
  // Text without the PEM marker is taken as a path, so a damaged key text is reported as a file
  // that cannot be read.
  if (setting.find("-----BEGIN") == std::string_view::npos)
    return ReadKeyFile(std::filesystem::path(setting));
  return std::string(setting);
}

// Ed25519 keys only: a key of another type would verify under other rules.
KeyPtr ReadPem(const std::string& pem, bool privateKey) {
  // The BIO reads `pem` in place without copying it, so the string must outlive it.
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  KeyPtr key(privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                        : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();  // what failed is told by the caller; the queue stays clean for others
  // A key of another type becomes null, which callers report the same way as unreadable PEM.
  if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

}  // namespace

engine::Result<ManifestSignature> ParseSignatureFile(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  auto fail = [](std::string why) { return engine::Fail(std::move(why)); };
  // Outer whitespace is already trimmed, so a final newline is fine, but a line break inside the
  // text fails here or at the character test.
  if (text.size() != kSignatureChars)
    return fail("not one base64 signature of 64 bytes (" + std::to_string(text.size()) +
                " characters)");
  if (text[86] != '=' || text[87] != '=') return fail("the signature's base64 padding is wrong");
  ManifestSignature out{};
  uint32_t bits = 0;
  int held = 0;
  size_t n = 0;
  // The 86 characters before the padding carry 516 bits: 512 for the 64 bytes and 4 left over.
  // Those 4 must be zero, so the last character can only be A, Q, g or w.
  for (size_t i = 0; i < 86; ++i) {
    int v = Sextet(text[i]);
    if (v < 0) return fail("the signature holds a character that is not base64");
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    // The held count runs 6, 12 (a byte out, 4 left), 10 (2 left), 8 (0 left), then repeats. It
    // never passes 12, so `bits` cannot overflow.
    if (held >= 8) {
      held -= 8;
      out[n++] = static_cast<uint8_t>(bits >> held);
      // Drops the bits already written, so that after the loop only the unused ones remain for the
      // final test.
      bits &= (1u << held) - 1;
    }
  }
  // One text per signature: the unused low bits of the last character must be zero.
  if (bits != 0) return fail("the signature's base64 is not in its canonical form");
  return out;
}

std::string SignatureFileText(const ManifestSignature& signature) {
  std::string out;
  out.reserve(kSignatureChars);
  for (size_t i = 0; i < signature.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(signature[i]) << 16;
    if (i + 1 < signature.size()) group |= static_cast<uint32_t>(signature[i + 1]) << 8;
    if (i + 2 < signature.size()) group |= signature[i + 2];
    // n bytes need n + 1 characters. The last group starts at byte 63 and has one byte, so it
    // gives two characters and "==".
    const size_t chars = std::min<size_t>(signature.size() - i, 3) + 1;
    for (size_t c = 0; c < 4; ++c)
      out.push_back(c < chars ? kAlphabet[(group >> (18 - 6 * c)) & 63] : '=');
  }
  return out;
}

engine::Result<std::shared_ptr<const ManifestKey>> ManifestKey::Load(std::string_view setting) {
  engine::Result<std::string> pem = KeyText(setting);
  if (!pem) return engine::Fail(pem.error());
  // The false asks for a public key, so a private key's PEM is refused here.
  KeyPtr key = ReadPem(pem.value(), false);
  if (!key) return engine::Fail("the manifest key setting holds no Ed25519 public key in PEM");
  // Ownership moves from KeyPtr to the ManifestKey, whose destructor frees the key.
  return std::shared_ptr<const ManifestKey>(new ManifestKey(key.release()));
}

ManifestKey::~ManifestKey() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

// Failing to get a context or to start the check also gives false, so an error inside OpenSSL
// counts as a signature that does not match. The comparisons with 1 matter because OpenSSL can
// report errors as negative values, which would otherwise read as true.
bool ManifestKey::Verify(std::string_view manifestBytes, const ManifestSignature& signature) const {
  CtxPtr ctx(EVP_MD_CTX_new());
  // Ed25519 hashes the message itself: no digest is named.
  bool ok = ctx &&
            EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr,
                                 static_cast<EVP_PKEY*>(key_)) == 1 &&
            EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                             reinterpret_cast<const unsigned char*>(manifestBytes.data()),
                             manifestBytes.size()) == 1;
  // A failed check leaves entries in the thread's OpenSSL error queue, where later, unrelated
  // calls could take them for their own.
  ERR_clear_error();
  return ok;
}

engine::Result<void> CheckManifestSignature(const ManifestKey& key, std::string_view manifestBytes,
                                            std::string_view signatureText,
                                            const std::string& signatureName) {
  // Malformed text and a well-formed signature that does not match get different messages, which
  // tells a damaged file from a wrong key or changed manifest.
  auto signature = ParseSignatureFile(signatureText);
  if (!signature)
    return engine::Fail("Bad manifest signature " + signatureName + " : " + signature.error());
  if (!key.Verify(manifestBytes, signature.value()))
    return engine::Fail("Bad manifest signature " + signatureName +
                        " : it does not verify the manifest with the publisher key");
  return {};
}

engine::Result<ManifestSignature> SignManifest(const std::filesystem::path& privateKeyFile,
                                               std::string_view manifestBytes) {
  // Unlike Load, this takes only a file path, never the PEM text itself.
  engine::Result<std::string> pem = ReadKeyFile(privateKeyFile);
  if (!pem) return engine::Fail(pem.error());
  KeyPtr key = ReadPem(pem.value(), true);
  if (!key) return engine::Fail(privateKeyFile.string() + " holds no Ed25519 private key in PEM");
  CtxPtr ctx(EVP_MD_CTX_new());
  ManifestSignature out{};
  // Goes in as the buffer's size and comes back as the number of bytes written; anything but 64
  // counts as failure.
  size_t length = out.size();
  bool ok = ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestSign(ctx.get(), out.data(), &length,
                           reinterpret_cast<const unsigned char*>(manifestBytes.data()),
                           manifestBytes.size()) == 1 &&
            length == out.size();
  ERR_clear_error();
  if (!ok) return engine::Fail("cannot sign the manifest with " + privateKeyFile.string());
  return out;
}

}  // namespace assets
