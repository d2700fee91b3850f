#pragma once
// Ed25519 key pairs for tests of signed manifests, written as PEM files the way
// "openssl genpkey -algorithm ed25519" and "openssl pkey -pubout" write them.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace assets::test {

struct KeyPair {
  std::filesystem::path privateKey;  // PEM file
  std::filesystem::path publicKey;   // PEM file
};

// "<dir>/<name>.pem" and "<dir>/<name>.pub.pem"; `algorithm` other than "ED25519" makes a key of
// that type (e.g. "X25519"), for refusals.
inline KeyPair WriteKeyPair(const std::filesystem::path& dir, const std::string& name,
                            const char* algorithm = "ED25519") {
  std::filesystem::create_directories(dir);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm), &EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot make a key");
  KeyPair pair{dir / (name + ".pem"), dir / (name + ".pub.pem")};
  auto write = [&](const std::filesystem::path& file, bool isPrivate) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    int ok = isPrivate ? PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr)
                       : PEM_write_PUBKEY(f, key.get());
    std::fclose(f);
    if (ok != 1) throw std::runtime_error("cannot write " + file.string());
  };
  write(pair.privateKey, true);
  write(pair.publicKey, false);
  return pair;
}

}  // namespace assets::test
