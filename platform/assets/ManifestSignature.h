#pragma once
// The publisher's signature of a package manifest. "PackageManifest_<package>_<version>.sig" sits
// beside the manifest and its hash file: an Ed25519 signature over the manifest file's exact
// bytes, stored as the standard base64 text (with padding) of its 64 bytes; white space around
// it is ignored, anything else is refused.
//
// The hash file only tells a damaged download from a good one: whoever serves the manifest
// serves its hash too. With a publisher key set in the package's parameters, a manifest is used
// only once its bytes verify against its signature, before it is parsed; the signature is kept
// beside a cached manifest and checked again whenever the manifest is read back. Keys are PEM
// ("openssl genpkey -algorithm ed25519"): the public one in the app's package settings, the
// private one with the packager only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace assets {

using ManifestSignature = std::array<uint8_t, 64>;

// The signature in a signature file's text; a failure unless it is exactly one.
engine::Result<ManifestSignature> ParseSignatureFile(std::string_view text);
// The signature file's text (88 base64 characters, no newline).
std::string SignatureFileText(const ManifestSignature& signature);

// A publisher's Ed25519 public key. Immutable once loaded; shared by the packages that use it.
class ManifestKey {
 public:
  // `setting` is PEM text (it holds "-----BEGIN") or the path of a PEM file; a failure unless it
  // holds an Ed25519 public key.
  static engine::Result<std::shared_ptr<const ManifestKey>> Load(std::string_view setting);
  ~ManifestKey();
  ManifestKey(const ManifestKey&) = delete;
  ManifestKey& operator=(const ManifestKey&) = delete;

  bool Verify(std::string_view manifestBytes, const ManifestSignature& signature) const;

 private:
  explicit ManifestKey(void* key) : key_(key) {}
  void* key_;  // EVP_PKEY
};

// Succeeds when `signatureText` (the file `signatureName`) is a signature of `manifestBytes` by
// `key`; else fails with why not, naming the manifest signature.
engine::Result<void> CheckManifestSignature(const ManifestKey& key, std::string_view manifestBytes,
                                            std::string_view signatureText,
                                            const std::string& signatureName);

// Signs with the Ed25519 private key in a PEM file (the packager's side); a failure when the file
// holds no such key.
engine::Result<ManifestSignature> SignManifest(const std::filesystem::path& privateKeyFile,
                                               std::string_view manifestBytes);

}  // namespace assets
