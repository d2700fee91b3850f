// A manifest's signature file as it arrives from the CDN. One that parses has exactly one text
// (what is written back is the input without its surrounding white space), and checking it
// against a manifest never verifies a signature the key did not make.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/assets/ManifestSignature.h"

namespace {

// A publisher key made for this harness alone, and the signature it made of kManifest.
constexpr const char* kPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAMISnmtihCyhedroHfAGkMh7Ps6mC+oufSPx7YUl6GPA=\n"
    "-----END PUBLIC KEY-----\n";
constexpr std::string_view kManifest = "{\"FileVersion\": 1}";
constexpr std::string_view kGenuine =
    "xXy6smyryr4mt7JF6ypxDLwYhCmveyvFkA8MAiVsvkU/03CESD4I4627DxoIEOUJZXhrkOmNPu83QsLio4CpCw==";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto signature = assets::ParseSignatureFile(text);
  if (!signature) {
    if (signature.error().empty()) std::abort();  // a refusal always says why
  } else {
    std::string_view trimmed = text;
    while (!trimmed.empty() && IsSpace(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && IsSpace(trimmed.back())) trimmed.remove_suffix(1);
    if (assets::SignatureFileText(signature.value()) != trimmed) std::abort();
  }
  static const auto key = assets::ManifestKey::Load(kPublicKey);
  if (!key) std::abort();
  const auto verified = assets::CheckManifestSignature(*key.value(), kManifest, text, "x.sig");
  if (!verified && verified.error().empty()) std::abort();  // a refusal always says why
  if (verified.ok() != (signature && assets::SignatureFileText(signature.value()) == kGenuine))
    std::abort();
  return 0;
}
