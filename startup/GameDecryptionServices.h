#pragma once
// Bundle decryption of the package "Main": offset bundles start 32 bytes into their file, stream
// bundles are read through BundleStream in 1024-byte reads, and loading from memory is refused
// (bundles are never built for it).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets/Parameters.h"

namespace korvo {

class GameDecryptionServices : public assets::IDecryptionServices {
 public:
  uint64_t LoadFromFileOffset(const assets::DecryptFileInfo& info) override;
  // Throws korvo::NotImplemented.
  std::vector<uint8_t> LoadFromMemory(const assets::DecryptFileInfo& info) override;
  // A BundleStream on info.FilePath; throws korvo::FileNotFound when the file cannot be opened.
  std::unique_ptr<assets::ReadStream> LoadFromStream(const assets::DecryptFileInfo& info) override;
  uint32_t GetManagedReadBufferSize() override;
};

}  // namespace korvo
